"""Uploads while the process switches programs, the real programs under Xvfb beside a
simulated pad: an upload the pad confirms is answered and backed up whichever program
the process becomes meanwhile (the window closed in background mode, a second start
in the background program); status during an upload says the pad is there; a command
line interrupted while its upload waits for the port withdraws it, and one
interrupted after its frame began says so while the running instance sees it through."""

import json
import os
import signal
import subprocess
import unittest

from support.app import BINARY, TITLE, program_environment
from support.background_app import PAD, BackgroundAppTestCase
from support.processes import wait_until
from test_command_line import LAYOUT, exported

PORT = f"/dev/{PAD}"
FRAME_START = "LAYOUT_DATA_START\n"
FRAME_END = "LAYOUT_DATA_END\n"
# The syscalls a command line blocks in while it waits for the running instance's answer.
POLL_SYSCALLS = {"7", "271"}  # poll, ppoll (x86-64)


class UploadSwitchTest(BackgroundAppTestCase):
    def command(self, *arguments):
        """Starts brenvik-zezo with a command, without a display, as a script does."""
        env = program_environment(self.display, self.home, 0)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "WEBKIT_INSPECTOR_HTTP_SERVER"):
            env.pop(name, None)
        process = subprocess.Popen([os.path.abspath(BINARY), *arguments], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.processes.append(process)
        return process

    @staticmethod
    def finished(process, timeout=60):
        out, err = process.communicate(timeout=timeout)
        return process.returncode, out, err

    def layout_file(self):
        path = os.path.join(self.home, "layout.json")
        with open(path, "w", encoding="utf-8") as file:
            file.write(exported(LAYOUT))
        return path

    def backups(self):
        folder = os.path.join(self.home, ".local", "share", "com.brenvik.zezo", "backups")
        return sorted(name for name in os.listdir(folder) if name.startswith("layout-")) if os.path.isdir(folder) else []

    def waiting_for_the_instance(self, process):
        """Once the command line has handed its request over and waits for the answer."""
        def blocked():
            with open(f"/proc/{process.pid}/syscall", encoding="ascii") as file:
                return file.read().split()[0] in POLL_SYSCALLS
        wait_until(blocked, what="the command line to wait for the running instance")

    def background_program_with_pad(self):
        self.background_mode()
        pads = self.with_pad()
        self.run_binary("--background", wrapper=pads.wrapper)
        pads.connect()
        item = self.status_item()
        wait_until(lambda: self.bus.item_property(item, "ToolTip")[3] == "Connected", what="the connection")
        return pads

    def test_an_upload_through_the_window_is_answered_and_kept_when_the_window_closes(self):
        app, pads = self.start_connected_in_background_mode()
        upload = self.command("upload", self.layout_file())
        pads.wait(PAD, FRAME_END, timeout=20)
        app.page.close()
        self.display.close_window(app.window)
        # Confirmed while the window program hands over to the background program.
        self.assertTrue(pads.send(PAD, "LAYOUT_OK\n"))
        self.assertEqual(self.finished(upload), (0, "Uploaded!\n", ""))
        self.assert_background_only(app.process)
        self.assertEqual(len(self.backups()), 1, self.backups())

    def test_the_windows_own_save_is_kept_when_the_window_closes(self):
        app, pads = self.start_connected_in_background_mode()
        app.page.evaluate("document.getElementById('saveLayoutBtn').click()")
        pads.wait(PAD, FRAME_END, timeout=20)
        app.page.close()
        self.display.close_window(app.window)
        self.assertTrue(pads.send(PAD, "LAYOUT_OK\n"))
        self.assert_background_only(app.process)
        wait_until(lambda: len(self.backups()) == 1, what="the backup of the confirmed layout")

    def test_an_upload_through_the_background_program_is_answered_and_kept_across_a_second_start(self):
        pads = self.background_program_with_pad()
        upload = self.command("upload", self.layout_file())
        pads.wait(PAD, FRAME_END, timeout=20)

        # The pad holds no other program's port: it is there, an upload holds it.
        code, out, err = self.finished(self.command("status", "--json"))
        self.assertEqual((code, json.loads(out), err), (0, {"port": PORT, "problem": None, "uploading": True}, ""))

        self.assertEqual(self.run_binary().wait(10), 0, "the second start")
        self.assertTrue(pads.send(PAD, "LAYOUT_OK\n"))
        self.assertEqual(self.finished(upload), (0, "Uploaded!\n", ""))
        wait_until(lambda: self.display.find_window(TITLE), timeout=15, what="the window")
        self.assertEqual(len(self.backups()), 1, self.backups())

    def test_an_interrupted_upload_is_withdrawn_while_queued_and_seen_through_once_begun(self):
        pads = self.background_program_with_pad()
        path = self.layout_file()
        # The pad never confirms: the first upload holds the port for its whole wait.
        first = self.command("upload", path)
        pads.wait(PAD, FRAME_END, timeout=20)
        queued = self.command("upload", path)
        self.waiting_for_the_instance(queued)
        queued.send_signal(signal.SIGINT)
        self.assertEqual(self.finished(queued), (
            130, "", "brenvik-zezo: Interrupted: the upload was withdrawn before it began; nothing was sent.\n"))
        self.assertEqual(self.finished(first)[0], 3)
        self.assertEqual(pads.received(PAD).count(FRAME_START.encode()), 1, "the withdrawn upload was sent")

        pads.answer(PAD, FRAME_END, "LAYOUT_OK\n")
        begun = self.command("upload", path)
        pads.wait(PAD, FRAME_START, timeout=20)
        begun.send_signal(signal.SIGINT)
        code, out, err = self.finished(begun)
        self.assertEqual((code, out), (130, ""))
        self.assertIn("Interrupted: the upload had begun", err)
        wait_until(lambda: len(self.backups()) == 1, what="the backup of the upload seen through")
        self.assertEqual(pads.received(PAD).count(FRAME_END.encode()), 1)


if __name__ == "__main__":
    unittest.main()
