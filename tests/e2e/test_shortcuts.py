"""The shortcuts folder and app launching, through the real page bridge."""

import json
import os
import shutil
import tempfile
import time
import unittest

from support.app import RunningApp
from support.xserver import VirtualDisplay

RECORDER = os.environ.get("LAUNCH_RECORDER", "")


class ShortcutsThroughThePageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = VirtualDisplay()

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="zezo-e2e-")
        self.records = os.path.join(self.home, "records")
        os.makedirs(self.records)
        self.folder = os.path.join(self.home, "AppData", "Roaming", "tolvane", "shortcuts")
        os.makedirs(self.folder)
        self.app = None

    def tearDown(self):
        if self.app:
            self.app.kill()
        shutil.rmtree(self.home, ignore_errors=True)

    def start(self):
        self.app = RunningApp(self.display, self.home, extra_env={"ZEZO_LAUNCH_RECORDS": self.records})
        return self.app.page

    def test_app_area_lists_the_folder_in_order_and_binds_a_key(self):
        for name in ("beta.lnk", "Alpha.url", "Gamma.exe", "readme.txt"):
            open(os.path.join(self.folder, name), "w").close()
        os.makedirs(os.path.join(self.folder, "delta.lnk"))
        page = self.start()

        page.evaluate("document.querySelectorAll('#keyGrid .key-btn')[0].click()")
        page.evaluate("[...document.querySelectorAll('.type-btn')].find(b => b.textContent === 'App').click()")
        page.wait_for("document.querySelectorAll('#appList .app-list-item').length === 3")
        names = page.evaluate("[...document.querySelectorAll('#appList .app-list-item')].map(i => i.textContent)")
        self.assertEqual(names, ["Alpha", "beta", "Gamma"])

        page.evaluate("document.querySelectorAll('#appList .app-list-item')[0].click()")
        label = page.evaluate("document.querySelectorAll('#keyGrid .key-btn')[0].querySelector('.key-label').textContent")
        self.assertEqual(label, "Alpha")
        folder = page.evaluate("window.__BRENVIK__.invoke('get_shortcuts_folder')")
        self.assertEqual(folder, self.folder)

    def test_launch_app_starts_the_program_and_forged_calls_start_nothing(self):
        page = self.start()
        program = os.path.join(self.home, "tool; $(touch pwned) `id` -x.exe")
        shutil.copy(RECORDER, program)

        # A message posted without the key must not start anything.
        forged = json.dumps({"id": 999, "cmd": "launch_app", "args": {"appPath": program}})
        page.evaluate(f"window.webkit.messageHandlers.brenvikBridge.postMessage({json.dumps(forged)})")
        time.sleep(1)
        self.assertEqual(os.listdir(self.records), [])

        self.assertIsNone(page.evaluate(f"window.__BRENVIK__.invoke('launch_app', {{appPath: {json.dumps(program)}}})"))
        deadline = time.monotonic() + 10
        while not [r for r in os.listdir(self.records) if not r.endswith(".partial")]:
            self.assertLess(time.monotonic(), deadline, "the program was never started")
            time.sleep(0.05)
        record = open(os.path.join(self.records, os.listdir(self.records)[0]), "rb").read().split(b"\0")
        self.assertEqual(record[2].decode(), program)
        self.assertFalse(os.path.exists(os.path.join(self.home, "pwned")))


if __name__ == "__main__":
    unittest.main()
