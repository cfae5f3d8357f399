"""The shortcuts folder and app launching, through the real page bridge."""

import json
import os
import shutil
import time
import unittest

from support.app import AppTestCase

RECORDER = os.environ.get("LAUNCH_RECORDER", "")


class ShortcutsThroughThePageTest(AppTestCase):
    def test_app_area_lists_the_folder_in_order_and_binds_a_key(self):
        for name in ("beta.lnk", "Alpha.url", "Gamma.exe", "readme.txt"):
            open(os.path.join(self.folder, name), "w").close()
        os.makedirs(os.path.join(self.folder, "delta.lnk"))
        page = self.start().page

        page.evaluate("document.querySelectorAll('#keyGrid .key-btn')[0].click()")
        page.evaluate("[...document.querySelectorAll('.type-grid .type-btn')].find(b => b.textContent === 'App').click()")
        page.wait_for("document.querySelectorAll('#appList .app-list-item').length === 3")
        names = page.evaluate("[...document.querySelectorAll('#appList .app-list-item')].map(i => i.textContent)")
        self.assertEqual(names, ["Alpha", "beta", "Gamma"])

        page.evaluate("document.querySelectorAll('#appList .app-list-item')[0].click()")
        label = page.evaluate("document.querySelectorAll('#keyGrid .key-btn')[0].querySelector('.key-label').textContent")
        self.assertEqual(label, "Alpha")
        folder = page.evaluate("window.__BRENVIK__.invoke('get_shortcuts_folder')")
        self.assertEqual(folder, self.folder)

    def test_add_program_lists_an_installed_application_and_binds_its_shortcut(self):
        applications = os.path.join(self.home, ".local", "share", "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "zezo-marker.desktop"), "w") as entry:
            entry.write(f"[Desktop Entry]\nType=Application\nName=Zezo Marker\nExec={RECORDER} --marked\n")
        page = self.start().page

        page.evaluate("document.querySelectorAll('#keyGrid .key-btn')[0].click()")
        page.evaluate("[...document.querySelectorAll('.type-grid .type-btn')].find(b => b.textContent === 'App').click()")
        page.wait_for("document.getElementById('appNoMatch').textContent.startsWith('No programs yet')")
        page.evaluate("document.getElementById('addProgramBtn').click()")
        item = "[...document.querySelectorAll('#programList .app-list-item')].find(i => i.textContent === 'Zezo Marker')"
        page.wait_for(f"{item} !== undefined")
        page.evaluate(f"{item}.click()")

        page.wait_for("document.querySelectorAll('#keyGrid .key-btn')[0].querySelector('.key-label').textContent === 'Zezo Marker'")
        shortcut = os.path.join(self.folder, "zezo-marker.desktop")
        self.assertTrue(os.path.isfile(shortcut))
        self.assertEqual(page.evaluate("document.getElementById('appBoundPath').textContent"), shortcut)
        page.wait_for("document.querySelector('#appList .app-list-item')?.textContent === 'Zezo Marker'")

    def test_launch_app_starts_the_program_and_forged_calls_start_nothing(self):
        page = self.start().page
        program = os.path.join(self.home, "tool; $(touch pwned) `id` -x.exe")
        shutil.copy(RECORDER, program)

        # A message posted without the key, or with an empty one, must not start anything.
        call = {"id": 999, "cmd": "launch_app", "args": {"appPath": program}}
        for forged in (call, dict(call, key="")):
            page.evaluate(f"window.webkit.messageHandlers.brenvikBridge.postMessage({json.dumps(json.dumps(forged))})")
        time.sleep(1)
        self.assertEqual(self.launched(), [])

        self.assertIsNone(page.evaluate(f"window.__BRENVIK__.invoke('launch_app', {{appPath: {json.dumps(program)}}})"))
        self.assertEqual(self.wait_for_launch(), [program])
        self.assertFalse(os.path.exists(os.path.join(self.home, "pwned")))


if __name__ == "__main__":
    unittest.main()
