"""brenvik-zezo's commands for scripts against a simulated pad, run with no display:
status and its exit codes, an upload with no instance running and through a running
window (whose saved layout it becomes), a refused file, and export of the layout the
pad confirmed last."""

import json
import os
import pty
import shutil
import subprocess
import unittest

from support.app import BINARY, program_environment
from support.pad_app import PAD, PadAppTestCase, expected_frame, label_of
from support.simulated_pad import SimulatedPads
from test_device_access import SHIM, UnprivilegedUser, reachable_copies

PORT = f"/dev/{PAD}"
STATUS = "document.getElementById('statusText').textContent"
BUTTON = "document.getElementById('saveLayoutBtn').textContent"
STORED = "localStorage.getItem('brenvik_sync_layout')"
CONFIRMED = "localStorage.getItem('brenvik_sync_confirmed')"
UNSAVED = "!document.getElementById('unsavedMarker').hidden"


def entry(kind, value, app_name=""):
    return {"type": kind, "value": value, "appName": app_name}


def layout(entries):
    """The blank slate with entries placed at "layer.key"."""
    return {str(layer): {str(key): entries.get(f"{layer}.{key}", entry("empty", ""))
                         for key in range(9)} for layer in range(9)}


def exported(model):
    """An exported layout file's text, as the page writes it."""
    return json.dumps(model, indent=2, ensure_ascii=False) + "\n"


LAYOUT = layout({
    "0.0": entry("app", "C:\\Tools\\Notes.lnk", "Notes"),
    "2.4": entry("print", 'Grüße, "åsa" \\ 😀\ttab'),
    "8.8": entry("combo", ["LEFT_CONTROL", "SS", "F13"]),
})


class CommandLineTest(PadAppTestCase):
    def environment(self):
        """The test home's folders and runtime folder, and no display at all."""
        env = program_environment(self.display, self.home, 0)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "WEBKIT_INSPECTOR_HTTP_SERVER"):
            env.pop(name, None)
        return env

    def command(self, *arguments, pads=None, answer=None, prefix=(), binary=BINARY, stderr=subprocess.PIPE):
        """Runs brenvik-zezo with `arguments`, beside `pads` when given, whose pad answers
        `answer` to the frame's end; (exit code, standard output, standard error)."""
        wrapper = pads.wrapper if pads else []
        process = subprocess.Popen([*wrapper, *prefix, os.path.abspath(binary), *arguments], env=self.environment(),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr)
        if pads:
            pads.connect()
            if answer is not None:
                # What the pad received is asked for while the tool (which ends with
                # the command) still runs.
                pads.answer(PAD, "LAYOUT_DATA_END\n", answer)
                self.received = pads.wait(PAD, "LAYOUT_DATA_END\n", timeout=15)
        out, err = process.communicate(timeout=60)
        return process.returncode, out.decode(), (err or b"").decode()

    def new_pads(self, description=PAD):
        pads = SimulatedPads([description])
        self.pads.append(pads)
        return pads

    def write(self, name, text):
        path = os.path.join(self.home, name)
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)
        return path

    def test_status_names_the_port_or_why_not_with_its_exit_code(self):
        self.assertEqual(self.command("status", pads=self.new_pads()), (0, f"{PORT}\n", ""))
        code, out, err = self.command("status", "--json", pads=self.new_pads())
        self.assertEqual((code, json.loads(out), err), (0, {"port": PORT, "problem": None, "uploading": False}, ""))
        self.assertEqual(self.command("status", pads=self.new_pads(f"{PAD}:unplugged")), (2, "not connected\n", ""))

        # A user who may not open the pad's node is told why, as the page tells it.
        user = UnprivilegedUser()
        self.addCleanup(user.close)
        folder, (binary, shim) = reachable_copies(BINARY, SHIM)
        self.addCleanup(shutil.rmtree, folder)
        prefix = [*user.run_as(), "/usr/bin/env", f"LD_PRELOAD={shim}"]
        code, out, err = self.command("status", pads=self.new_pads(f"{PAD}:group=dialout:mode=660"), prefix=prefix,
                                      binary=binary)
        self.assertEqual((code, err), (2, ""))
        self.assertEqual(out.splitlines()[0], "not connected")
        self.assertIn(f"Brenvik Zezo may not open {PORT}.", out)
        self.assertIn('"dialout"', out)
        code, out, _ = self.command("status", "--json", pads=self.new_pads(f"{PAD}:group=dialout:mode=660"),
                                    prefix=prefix, binary=binary)
        self.assertEqual((code, json.loads(out)["port"], json.loads(out)["problem"]["kind"]), (2, None, "permission"))

    def test_usage_errors_exit_1_with_the_usage_on_standard_error(self):
        for arguments in (["frob"], ["--frob"], ["status", "extra"], ["upload"], ["export", "a", "b"],
                          ["export", "--json", "a"]):
            code, out, err = self.command(*arguments)
            self.assertEqual((code, out), (1, ""), arguments)
            self.assertIn("Usage: brenvik-zezo", err, arguments)
        code, out, err = self.command("--version")
        self.assertEqual((code, out, err), (0, "brenvik-zezo 1.1.0\n", ""))
        code, out, err = self.command("--help")
        self.assertEqual((code, err), (0, ""))
        self.assertIn("Exit codes: 0 done, 1 usage", out)

    def test_an_upload_without_a_running_instance_is_framed_confirmed_and_kept_for_export(self):
        path = self.write("layout.json", exported(LAYOUT))
        self.assertEqual(self.command("upload", path, pads=self.new_pads(), answer=" LAYOUT_OK\r\n"),
                         (0, "Uploaded!\n", ""))
        self.assertEqual(self.received, expected_frame(json.dumps(LAYOUT)))

        # The pad's last confirmed layout comes back as the same exported file.
        exported_path = os.path.join(self.home, "back.json")
        self.assertEqual(self.command("export", exported_path), (0, "", ""))
        with open(exported_path, encoding="utf-8") as file:
            self.assertEqual(file.read(), exported(LAYOUT))

        # A pad that does not confirm: exit 3, and no new backup.
        other = layout({"1.1": entry("print", "unconfirmed")})
        code, out, err = self.command("upload", self.write("other.json", exported(other)), "--json",
                                      pads=self.new_pads(), answer="NOPE\n")
        self.assertEqual((code, json.loads(out), err),
                         (3, {"uploaded": False, "error": "Macropad did not confirm save."}, ""))
        self.assertEqual(self.command("export", exported_path), (0, "", ""))
        with open(exported_path, encoding="utf-8") as file:
            self.assertEqual(file.read(), exported(LAYOUT))

        # No pad at all: exit 2.
        code, _, err = self.command("upload", path, pads=self.new_pads(f"{PAD}:unplugged"))
        self.assertEqual((code, err), (2, "brenvik-zezo: Macropad not connected.\n"))

        # A port that another program holds: exit 2 as well, and nothing is sent.
        code, _, err = self.command("upload", path, pads=self.new_pads(f"{PAD}:held"))
        self.assertEqual(code, 2)
        self.assertTrue(err.startswith("brenvik-zezo: Access Denied: "), err)

    def test_a_confirmed_upload_whose_backup_cannot_be_kept_exits_0_and_says_so(self):
        path = self.write("layout.json", exported(LAYOUT))
        backups = os.path.join(self.home, ".local", "share", "com.brenvik.zezo", "backups")
        os.makedirs(backups)
        # A full disk: no room for one more file, mounted in the pads' own namespace.
        full_disk = ("/bin/sh", "-c", 'mount -t tmpfs -o size=4k,nr_inodes=1 tmpfs "$0" && exec "$@"', backups)
        reason = r'Cannot write "{}/[^"]+": No space left on device'.format(backups)
        code, out, err = self.command("upload", path, pads=self.new_pads(), answer="LAYOUT_OK\n", prefix=full_disk)
        self.assertEqual((code, out), (0, "Uploaded!\n"))
        self.assertRegex(err, rf"^brenvik-zezo: The pad confirmed the layout, but no backup of it was kept: {reason}\n$")

        code, out, err = self.command("upload", path, "--json", pads=self.new_pads(), answer="LAYOUT_OK\n",
                                      prefix=full_disk)
        answer = json.loads(out)
        self.assertEqual((code, answer["uploaded"], answer["error"], err), (0, True, None, ""))
        self.assertRegex(answer["backupError"], rf"^{reason}$")
        self.assertEqual(os.listdir(backups), [], "nothing was kept")

    def test_a_terminal_sees_the_progress_as_the_save_button_shows_it(self):
        path = self.write("layout.json", exported(LAYOUT))
        terminal, child_side = pty.openpty()
        code, out, _ = self.command("upload", path, pads=self.new_pads(), answer="LAYOUT_OK\n", stderr=child_side)
        os.close(child_side)
        shown = b""
        while True:
            try:
                part = os.read(terminal, 65536)
            except OSError:
                break
            if not part:
                break
            shown += part
        os.close(terminal)
        self.assertEqual((code, out), (0, "Uploaded!\n"))
        lines = [line.decode() for line in shown.split(b"\r\x1b[K") if line]
        self.assertRegex(lines[0], r"^Uploading\.\.\. \d+% · \d+ s left$")
        self.assertIn("Uploading... 100%", lines)

    def test_a_refused_file_exits_4_naming_layer_and_key_and_sends_nothing(self):
        bad = layout({"2.5": entry("combo", ["LEFT_CONTROL", "ctrl"])})
        path = self.write("bad.json", exported(bad))
        code, out, err = self.command("upload", path, pads=self.new_pads())
        self.assertEqual((code, out), (4, ""))
        self.assertEqual(err, f'brenvik-zezo: "{path}": Layer 2, key 5: unknown key name "ctrl".\n')
        code, _, err = self.command("upload", os.path.join(self.home, "missing.json"))
        self.assertEqual(code, 4)
        self.assertIn("Cannot read", err)
        # Nothing was ever confirmed: nothing to export.
        self.assertEqual(self.command("export", os.path.join(self.home, "x.json"))[0], 2)

    def test_a_file_nested_too_deep_or_that_is_no_file_exits_4_at_once(self):
        too_deep = "the file nests arrays and objects more than 100 deep"
        for depth, problem in ((10, "Layer 2, key 5: a print key needs a text"), (1000, too_deep),
                               (100_000, too_deep), (1_000_000, too_deep)):
            # A million levels left open, so that the file stays under 1 MiB.
            nested = "[" * depth + ("]" * depth if depth < 1_000_000 else "")
            text = exported(layout({"2.5": entry("print", "nested")})).replace('"nested"', nested)
            path = self.write(f"nested-{depth}.json", text)
            self.assertEqual(self.command("upload", path), (4, "", f'brenvik-zezo: "{path}": {problem}.\n'), depth)

        # A FIFO that no one writes to would never answer: refused unread.
        fifo = os.path.join(self.home, "layout.fifo")
        os.mkfifo(fifo)
        self.assertEqual(self.command("upload", fifo), (4, "", f'brenvik-zezo: "{fifo}" is a named pipe (FIFO), not a file.\n'))

    def test_an_upload_goes_through_the_running_window_and_its_listener_reconnects(self):
        app, pads, x = self.start_with_pad()
        page = app.page
        page.wait_for(f"{STATUS} === 'Connected'", timeout=8, show=STATUS)
        self.bind_print(x, 4, 'Grüße, "åsa" \\ tab')
        pads.answer(PAD, "LAYOUT_DATA_END\n", "LAYOUT_OK\n")
        x.click("#saveLayoutBtn")
        page.wait_for(f"{BUTTON} === 'Uploaded!'", timeout=15, show=BUTTON)
        saved_frame = pads.received(PAD)
        stored = page.evaluate(STORED)
        page.wait_for(f"{STATUS} === 'Connected'", timeout=8, show=STATUS)

        # The same layout from a file, through the window's own turn at the port: the
        # command runs outside the pads' namespace and reaches the pad only through it.
        path = self.write("same.json", exported(json.loads(stored)))
        pads.answer(PAD, "LAYOUT_DATA_END\n", "LAYOUT_OK\n")
        self.assertEqual(self.command("upload", path), (0, "Uploaded!\n", ""))
        self.assertEqual(pads.received(PAD), saved_frame)
        self.assertIsNone(app.process.poll())
        page.wait_for(f"{STATUS} === 'Connected'", timeout=8, show=STATUS)
        self.assertEqual(self.command("status"), (0, f"{PORT}\n", ""))
        backups = page.evaluate("window.__BRENVIK__.invoke('list_backups')")
        self.assertEqual(len(backups), 2, "the window kept the command's upload too")

    def test_a_layout_a_command_uploads_becomes_the_open_windows_saved_layout(self):
        app, pads, x = self.start_with_pad()
        page = app.page
        page.wait_for(f"{STATUS} === 'Connected'", timeout=8, show=STATUS)

        # Without unsaved edits the window shows it at once.
        pads.answer(PAD, "LAYOUT_DATA_END\n", "LAYOUT_OK\n")
        self.assertEqual(self.command("upload", self.write("layout.json", exported(LAYOUT))), (0, "Uploaded!\n", ""))
        page.wait_for(f"{label_of(0)} === 'Notes'", show=label_of(0))
        self.assertEqual(json.loads(page.evaluate(CONFIRMED)), LAYOUT)
        self.assertFalse(page.evaluate(UNSAVED))

        # Over unsaved edits it asks first; the pad's layout taken, Save sends it again.
        self.bind_print(x, 1, "mine")
        page.wait_for(UNSAVED)
        other = layout({"0.2": entry("print", "from a file")})
        pads.answer(PAD, "LAYOUT_DATA_END\n", "LAYOUT_OK\n")
        self.assertEqual(self.command("upload", self.write("other.json", exported(other))), (0, "Uploaded!\n", ""))
        page.wait_for("document.getElementById('padLayoutDialog').open")
        self.assertEqual(page.evaluate(f"{label_of(1)}"), "mine", "nothing replaced before the answer")
        x.click("#padLayoutTakeBtn")
        page.wait_for(f"{label_of(2)} === 'from a '", show=label_of(2))
        self.assertFalse(page.evaluate(UNSAVED))
        pads.received(PAD)  # the command's frame
        pads.answer(PAD, "LAYOUT_DATA_END\n", "LAYOUT_OK\n")
        x.click("#saveLayoutBtn")
        page.wait_for(f"{BUTTON} === 'Uploaded!'", timeout=15, show=BUTTON)
        self.assertEqual(pads.received(PAD), expected_frame(json.dumps(other)))


if __name__ == "__main__":
    unittest.main()
