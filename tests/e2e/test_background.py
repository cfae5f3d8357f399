"""Background mode, the real programs under Xvfb with a simulated pad: closing the
window leaves a light background process (no window, no web engine) whose listener
still starts programs; a status icon on a private session bus opens the window and
quits; one instance runs at a time; a --background start opens no window, neither its
own nor the running instance's; a launch line sent while the process switches between
the two programs starts its program once; a window that cannot open leaves the
listener running and says why; programs started in the background are reaped in
the window program too; the listener outlives a restart of the session bus."""

import json
import os
import select
import subprocess
import time
import unittest

from support.app import BINARY, TITLE, AppTestCase, free_port, program_environment
from support.background_app import PAD, BackgroundAppTestCase
from support.processes import process_tree, wait_until
from support.session_bus import SessionBus
from support.startup_notification import StartupNotifications
from support.x_input import XInput

RECORDER = os.environ.get("LAUNCH_RECORDER", "")
SWITCH_READY = ("document.getElementById('settingsDialog').open && "
                "document.getElementById('runInBackgroundSwitch').getAttribute('aria-disabled') === 'false'")


class BackgroundTest(BackgroundAppTestCase):
    def script_command(self, *arguments):
        """A command for scripts, beside the running instance: (exit code, output, errors)."""
        result = subprocess.run([os.path.abspath(BINARY), *arguments], stdin=subprocess.DEVNULL, capture_output=True,
                                env=program_environment(self.display, self.home, free_port(), self.env), timeout=60)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def blank_layout_file(self):
        path = os.path.join(self.home, "blank.json")
        with open(path, "w", encoding="utf-8") as file:
            json.dump({str(layer): {str(key): {"type": "empty", "value": "", "appName": ""} for key in range(9)}
                       for layer in range(9)}, file)
        return path

    def launch_count(self):
        return len(self.launched())

    def send_launch(self, pads):
        self.assertTrue(pads.send(PAD, f"LAUNCH_APP:{RECORDER}\n"))

    def switch_background_mode(self, app, on):
        """Flips "Run in the background" in the running window's settings, as the user does."""
        x = XInput(self.display, app.window, app.page)
        x.click("#settingsBtn")
        app.page.wait_for(SWITCH_READY)
        x.click("#runInBackgroundSwitch")
        app.page.wait_for(f"{SWITCH_READY} && document.getElementById('runInBackgroundSwitch')"
                          f".getAttribute('aria-checked') === '{str(on).lower()}'")

    def test_closing_the_window_leaves_the_listener_without_window_or_web_engine(self):
        app, pads = self.start_connected_in_background_mode()
        self.assertTrue(any("WebKit" in name for _, name, _ in process_tree(app.process.pid)))

        app.page.close()
        self.display.close_window(app.window)
        time.sleep(1)
        self.assert_background_only(app.process)
        item = self.status_item()
        self.assertEqual(set(self.bus.menu_labels(item)), {"Open Brenvik Zezo", "Quit"})
        wait_until(lambda: self.bus.item_property(item, "ToolTip")[3] == "Connected", what="the tooltip")

        self.send_launch(pads)
        self.assertEqual(self.wait_for_launch(), [RECORDER])

        pads.unplug(PAD)
        wait_until(lambda: self.bus.item_property(item, "ToolTip")[3] == "Disconnected", what="the tooltip")
        self.bus.click(item, "Quit")
        self.assertEqual(app.process.wait(5), 0)

    def test_the_first_close_request_closes_the_window_after_the_setting_was_turned_on(self):
        ways = (
            ("through the switch", 5, lambda app: self.switch_background_mode(app, on=True)),
            ("by the page's call, the close sent at once", 6,
             lambda app: app.page.evaluate(
                 "window.__BRENVIK__.invoke('set_settings', {settings: {runInBackground: true}})")),
        )
        for way, attempts, turn_on in ways:
            for attempt in range(attempts):
                with self.subTest(way=way, attempt=attempt):
                    self.background_mode(False)
                    app = self.start(self.env)
                    turn_on(app)
                    app.page.close()
                    self.display.close_window(app.window)
                    wait_until(lambda: not self.display.viewable_windows(), timeout=5, what="the window to close")
                    self.assert_background_only(app.process)
                    self.bus.click(self.status_item(), "Quit")
                    self.assertEqual(app.process.wait(5), 0)

    def test_the_first_close_request_ends_the_program_after_the_setting_was_turned_off(self):
        for attempt in range(3):
            with self.subTest(attempt=attempt):
                self.background_mode(True)
                app = self.start(self.env)
                self.switch_background_mode(app, on=False)
                self.assertEqual(app.close_window(timeout=5), 0)

    def test_a_second_start_shows_the_running_instance_and_ends(self):
        self.background_mode()
        app = self.start(self.env)
        second = self.run_binary()
        self.assertEqual(second.wait(10), 0, "second start with the window open")
        self.assertIsNotNone(self.display.find_window(TITLE))

        app.page.close()
        self.display.close_window(app.window)
        self.assert_background_only(app.process)
        second = self.run_binary()
        self.assertEqual(second.wait(10), 0, "second start in the background")
        # Under half a second on a quiet machine; the window program's start-up (the
        # web engine's) is what a loaded CI machine stretches.
        wait_until(lambda: self.display.find_window(TITLE), timeout=15, what="the window to be shown again")
        self.assertIsNone(app.process.poll())

    def test_each_start_from_a_launcher_ends_its_launch_feedback(self):
        """A launcher gives each start a startup id and shows a busy cursor until the
        window the start brings says it is there: the first start's own window, the
        running window a second start raises, the window a second start opens from
        the background."""
        self.background_mode()
        notifications = StartupNotifications(self.display.name)
        self.addCleanup(notifications.close)
        app = self.start({**self.env, "DESKTOP_STARTUP_ID": "launcher-1-first_TIME100"})
        notifications.wait_for_completion("launcher-1-first_TIME100")

        second = self.run_binary(extra_env={"DESKTOP_STARTUP_ID": "launcher-2-raise_TIME200"})
        self.assertEqual(second.wait(10), 0)
        notifications.wait_for_completion("launcher-2-raise_TIME200")

        app.page.close()
        self.display.close_window(app.window)
        self.assert_background_only(app.process)
        third = self.run_binary(extra_env={"DESKTOP_STARTUP_ID": "launcher-3-open_TIME300"})
        self.assertEqual(third.wait(10), 0)
        notifications.wait_for_completion("launcher-3-open_TIME300")
        self.assertIsNotNone(self.display.find_window(TITLE))

    def test_open_from_the_status_icon_shows_the_window_and_quit_ends_the_program(self):
        self.background_mode()
        process = self.run_binary("--background")
        item = self.status_item()
        self.bus.click(item, "Open Brenvik Zezo")
        wait_until(lambda: self.display.find_window(TITLE), timeout=15, what="the window")
        self.assertEqual(self.bus.status_items(), [], "no status icon while the window is open")
        self.display.close_window(self.display.find_window(TITLE))
        self.bus.click(self.status_item(), "Quit")
        self.assertEqual(process.wait(5), 0)

    def test_a_background_start_opens_no_window_and_listens(self):
        pads = self.with_pad()
        process = self.run_binary("--background", "--ignored", "x", wrapper=pads.wrapper)
        pads.connect()
        item = self.status_item()
        wait_until(lambda: self.bus.item_property(item, "ToolTip")[3] == "Connected", what="the connection")
        self.assertEqual(self.display.viewable_windows(), [])
        self.assertEqual(process_tree(process.pid)[-1][1][:15], "brenvik-zezo-ba")
        self.send_launch(pads)
        self.assertEqual(self.wait_for_launch(), [RECORDER])
        self.assertEqual(self.display.viewable_windows(), [])

        # The commands for scripts go through the background program: outside the pads'
        # namespace only its listener reaches the pad.
        self.assertEqual(self.script_command("status"), (0, f"/dev/{PAD}\n", ""))
        layout = self.blank_layout_file()
        pads.answer(PAD, "LAYOUT_DATA_END\n", "LAYOUT_OK\n")
        self.assertEqual(self.script_command("upload", layout), (0, "Uploaded!\n", ""))
        self.assertIn(b"LAYOUT_DATA_END\n", pads.wait(PAD, "LAYOUT_DATA_END\n"))

    def test_a_background_start_never_shows_the_running_instance(self):
        self.background_mode()
        process = self.run_binary("--background")
        self.status_item()
        for _ in range(3):
            self.assertEqual(self.run_binary("--background").wait(10), 0)
        time.sleep(2)
        self.assertEqual(self.display.viewable_windows(), [])
        self.assertIsNone(process.poll())

    def test_a_window_that_cannot_open_leaves_the_listener_running_and_says_why(self):
        notifications = self.notification_server()
        pads = self.with_pad()
        self.env["DISPLAY"] = ":4242"  # no such display: the window program cannot start
        log = os.path.join(self.home, "background.log")
        process = self.run_binary("--background", wrapper=pads.wrapper, log=log)
        pads.connect()
        item = self.status_item()
        wait_until(lambda: self.bus.item_property(item, "ToolTip")[3] == "Connected", what="the connection")

        self.assertEqual(self.run_binary().wait(10), 0, "the start that asks for the window")
        self.assertTrue(select.select([notifications], [], [], 20)[0], "no notification")
        notification = json.loads(notifications.readline())
        self.assertEqual(notification["summary"], "The window could not open.")
        self.assertIn("the GUI toolkit cannot start", notification["body"])
        self.assertIsNone(process.poll())
        with open(log, encoding="utf-8", errors="replace") as output:
            self.assertIn("The window could not open.", output.read())

        item = self.status_item()
        wait_until(lambda: self.bus.item_property(item, "ToolTip")[3] == "Connected", what="the connection again")
        self.send_launch(pads)
        self.assertEqual(self.wait_for_launch(), [RECORDER])

    def test_programs_started_in_the_background_leave_no_zombie_in_the_window_program(self):
        sleeper = os.path.join(self.home, "sleeper")
        with open(sleeper, "w", encoding="utf-8") as script:
            script.write("#!/bin/sh\nsleep 2\n")
        os.chmod(sleeper, 0o755)
        pads = self.with_pad()
        process = self.run_binary("--background", wrapper=pads.wrapper)
        pads.connect()
        item = self.status_item()
        wait_until(lambda: self.bus.item_property(item, "ToolTip")[3] == "Connected", what="the connection")
        self.assertTrue(pads.send(PAD, f"LAUNCH_APP:{sleeper}\n"))
        wait_until(lambda: any(name == "sleeper" for _, name, _ in process_tree(process.pid)), what="the program")

        self.bus.click(item, "Open Brenvik Zezo")
        wait_until(lambda: self.display.find_window(TITLE), timeout=15, what="the window")
        wait_until(lambda: all(name != "sleeper" or state == "Z" for _, name, state in process_tree(process.pid)),
                   what="the program to end")
        time.sleep(1)
        self.assertEqual([p for p in process_tree(process.pid) if p[1] == "sleeper"], [], "left a zombie")

    def test_the_listener_outlives_the_session_bus_and_offers_its_icon_on_the_next(self):
        self.bus.close()
        self.bus = SessionBus(f"unix:path={os.path.join(self.home, 'bus')}")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        pads = self.with_pad()
        process = self.run_binary("--background", wrapper=pads.wrapper)
        pads.connect()
        self.status_item()

        self.bus.restart()
        time.sleep(1)
        self.assertIsNone(process.poll(), "ended with the bus")
        item = self.status_item()
        wait_until(lambda: self.bus.item_property(item, "ToolTip")[3] == "Connected", what="the tooltip")
        self.send_launch(pads)
        self.assertEqual(self.wait_for_launch(), [RECORDER])
        self.bus.click(item, "Quit")
        self.assertEqual(process.wait(5), 0)

    def test_starts_at_the_same_moment_leave_one_instance(self):
        # Each round ends by killing the survivor, so later rounds also start over the
        # lock file and socket a crashed instance left behind.
        for attempt in range(3):
            with self.subTest(attempt=attempt):
                processes = [self.run_binary("--background") for _ in range(3)]
                ended = wait_until(lambda: [p for p in processes if p.poll() is not None] if
                                   sum(p.poll() is None for p in processes) == 1 else None, what="one instance left")
                self.assertEqual([p.returncode for p in ended], [0, 0])
                time.sleep(1)
                self.assertEqual(sum(p.poll() is None for p in processes), 1)
                for p in processes:
                    if p.poll() is None:
                        p.kill()
                        p.wait()

    def test_a_launch_line_sent_during_a_switch_starts_its_program_once(self):
        app, pads = self.start_connected_in_background_mode()

        # Window to background: the line leaves as the window closes.
        app.page.close()
        self.display.close_window(app.window)
        self.send_launch(pads)
        wait_until(lambda: self.launch_count() == 1, what="the first launch")
        item = self.status_item()

        # Background to window.
        self.bus.click(item, "Open Brenvik Zezo")
        self.send_launch(pads)
        wait_until(lambda: self.launch_count() == 2, what="the second launch")
        wait_until(lambda: self.display.find_window(TITLE), timeout=15, what="the window")
        time.sleep(1.5)
        self.assertEqual(self.launch_count(), 2, "a launch line was handled twice")
        self.assertIsNone(app.process.poll())


class BackgroundOffTest(AppTestCase):
    def test_closing_the_window_ends_the_program(self):
        app = self.start()
        self.assertEqual(app.close_window(), 0)


if __name__ == "__main__":
    unittest.main()
