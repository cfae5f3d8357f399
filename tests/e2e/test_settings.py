"""The real program's settings: the start-at-login switch writes and removes the
session's autostart entry, a bad settings file is kept aside and reported once, and
Quit in the settings ends the program at once, even during an upload."""

import json
import os
import shlex
import subprocess
import time
import unittest

from support.app import BINARY, AppTestCase, RunningApp, copy_program
from support.processes import have_ended, wait_until, web_engine_processes
from support.simulated_pad import SimulatedPads
from support.x_input import XInput

PAD = "ttyACM0"
DIALOG_OPEN = "document.getElementById('settingsDialog').open"


def switch_is(name, checked):
    return (f"document.getElementById('{name}Switch').getAttribute('aria-checked') === '{str(checked).lower()}'"
            f" && document.getElementById('{name}Switch').getAttribute('aria-disabled') === 'false'")


class SettingsTest(AppTestCase):
    def setUp(self):
        super().setUp()
        self.config = os.path.join(self.home, ".config")
        self.settings_file = os.path.join(self.config, "com.brenvik.zezo", "settings.json")
        self.entry = os.path.join(self.config, "autostart", "com.brenvik.zezo.desktop")
        self.pads = []

    def tearDown(self):
        super().tearDown()
        for pads in self.pads:
            pads.close()

    def open_settings(self, app):
        x = XInput(self.display, app.window, app.page)
        x.click("#settingsBtn")
        app.page.wait_for(DIALOG_OPEN)
        app.page.wait_for("document.getElementById('runInBackgroundSwitch').getAttribute('aria-disabled') === 'false'")
        return x

    def settings_on_disk(self):
        with open(self.settings_file, encoding="utf-8") as file:
            return json.load(file)

    def exec_line(self):
        with open(self.entry, encoding="utf-8") as file:
            lines = [line for line in file.read().splitlines() if line.startswith("Exec=")]
        self.assertEqual(len(lines), 1)
        # Quoting as in a shell; "%%" stands for "%" (a single one starts a field code).
        return [argument.replace("%%", "%") for argument in shlex.split(lines[0][len("Exec="):])]

    def assert_valid_entry(self):
        check = subprocess.run(["desktop-file-validate", self.entry], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

    def test_start_at_login_on_writes_a_valid_entry_and_off_removes_it(self):
        app = self.start()
        x = self.open_settings(app)
        self.assertFalse(os.path.exists(self.entry))

        x.click("#startAtLoginSwitch")
        app.page.wait_for(switch_is("startAtLogin", True))
        self.assertTrue(os.path.exists(self.entry))
        self.assert_valid_entry()
        self.assertEqual(self.exec_line(), [os.path.abspath(BINARY), "--background"])
        self.assertEqual(self.settings_on_disk(),
                         {"runInBackground": False, "startAtLogin": True, "notifyFailedLaunches": True})

        x.click("#startAtLoginSwitch")
        app.page.wait_for(switch_is("startAtLogin", False))
        self.assertFalse(os.path.exists(self.entry))
        self.assertEqual(self.settings_on_disk(),
                         {"runInBackground": False, "startAtLogin": False, "notifyFailedLaunches": True})
        self.assertEqual(app.close_window(), 0, "background mode off: closing ends the program as before")

    def test_a_moved_program_rewrites_the_entry_at_its_next_start(self):
        app = self.start()
        app.page.evaluate("window.__BRENVIK__.invoke('set_settings', { settings: { startAtLogin: true } })")
        self.assertEqual(app.close_window(), 0)

        moved = os.path.join(self.home, "Programs 100% (moved)", "brenvik-zezo")
        os.makedirs(os.path.dirname(moved))
        copy_program(moved)
        app = RunningApp(self.display, self.home, {"ZEZO_LAUNCH_RECORDS": self.records}, binary=moved)
        self.apps.append(app)
        wait_until(lambda: os.path.exists(self.entry) and self.exec_line()[0] == moved, what="the rewritten entry")
        self.assertEqual(self.exec_line(), [moved, "--background"])
        self.assert_valid_entry()

    def test_a_bad_settings_file_is_kept_aside_and_reported_once(self):
        os.makedirs(os.path.dirname(self.settings_file))
        with open(self.settings_file, "w", encoding="utf-8") as file:
            file.write('{"runInBackground": tru')
        app = self.start()
        app.page.wait_for(f"{DIALOG_OPEN} && !document.getElementById('settingsNotice').hidden")
        self.assertIn("settings.json.bad", app.page.evaluate("document.getElementById('settingsNotice').textContent"))
        app.page.wait_for(switch_is("runInBackground", False) + " && " + switch_is("startAtLogin", False))
        self.assertFalse(os.path.exists(self.settings_file))
        with open(self.settings_file + ".bad", encoding="utf-8") as file:
            self.assertEqual(file.read(), '{"runInBackground": tru')

        app.page.reload()
        app.page.wait_for("document.readyState === 'complete'")
        time.sleep(0.5)  # time for the start-up call that would open the dialog
        self.assertFalse(app.page.evaluate(DIALOG_OPEN), "said once, not at every page load")

    def test_quit_in_the_settings_ends_the_program_at_once_even_during_an_upload(self):
        pads = SimulatedPads([PAD])  # a pad that never confirms: the upload waits 5 s
        self.pads.append(pads)
        app = self.start(wrapper=pads.wrapper)
        pads.connect()
        app.page.wait_for("document.getElementById('statusText').textContent === 'Connected'", timeout=10)
        engine_processes = web_engine_processes(app.process.pid)
        self.assertTrue(engine_processes, "the window runs its web engine in processes of its own")

        x = self.open_settings(app)
        self.assertEqual(app.page.evaluate("document.getElementById('quitAppBtn').hidden"), True)
        x.click("#runInBackgroundSwitch")
        app.page.wait_for("!document.getElementById('quitAppBtn').hidden")
        self.assertEqual(self.settings_on_disk()["runInBackground"], True)
        x.keys("Escape")
        app.page.wait_for(f"!{DIALOG_OPEN}")

        x.click("#saveLayoutBtn")
        pads.wait(PAD, "LAYOUT_DATA_END\n", timeout=15)
        upload_sent = time.monotonic()
        x = self.open_settings(app)
        # Still saving: the pad's answer is awaited (the button may show the last per cent).
        self.assertTrue(app.page.evaluate("document.getElementById('saveLayoutBtn').textContent")
                        .startswith("Uploading..."))
        # The click is the last thing the page sees: the inspector lets go of it first.
        quit_button = x.centre("#quitAppBtn")
        app.page.close()
        started = time.monotonic()
        x.click_at(*quit_button)
        self.assertEqual(app.process.wait(5), 0)
        self.assertLess(time.monotonic() - started, 2, "Quit does not wait for the upload")
        self.assertLess(time.monotonic() - upload_sent, 5, "the pad's answer was still awaited at the Quit")
        wait_until(lambda: have_ended(engine_processes), timeout=10,
                   what="the web engine's processes to end")


if __name__ == "__main__":
    unittest.main()
