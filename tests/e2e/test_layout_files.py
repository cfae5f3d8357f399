"""The real program keeps every edit: the draft outlives the window, a confirmed save
leaves a backup, and layouts go out and come in through the platform's own file
dialogs, driven with real X input."""

import glob
import json
import os
import time
import unittest

from support.pad_app import PAD, PadAppTestCase, label_of
from support.x_input import XInput

MARKER = ("(() => { const m = document.getElementById('unsavedMarker');"
          " return m.hidden ? null : m.textContent; })()")
BUTTON = "document.getElementById('saveLayoutBtn').textContent"
STORED = "localStorage.getItem('brenvik_sync_layout')"
# The layout being edited: every edit writes it at once as the draft.
MODEL = "localStorage.getItem('brenvik_sync_draft')"


class LayoutFilesTest(PadAppTestCase):
    def wait_for_dialog(self, title, timeout=10):
        deadline = time.monotonic() + timeout
        while (window := self.display.find_window(title)) is None:
            self.assertLess(time.monotonic(), deadline, f"the dialog {title!r} never appeared")
            time.sleep(0.1)
        time.sleep(0.5)  # the chooser fills its folder view once it is mapped
        return window

    def wait_dialog_gone(self, title, timeout=10):
        deadline = time.monotonic() + timeout
        while self.display.find_window(title) is not None:
            self.assertLess(time.monotonic(), deadline, f"the dialog {title!r} stayed open")
            time.sleep(0.1)

    def test_an_edit_outlives_the_window_and_a_confirmed_save_leaves_a_backup(self):
        app, pads, x = self.start_with_pad()
        self.bind_print(x, 3, "draft")
        app.page.wait_for(f"{label_of(3)} === 'draft'")
        self.assertEqual(app.close_window(), 0)

        app, pads, x = self.start_with_pad()
        page = app.page
        self.assertEqual(page.evaluate(label_of(3)), "draft")
        self.assertEqual(page.evaluate(MARKER), "Unsaved changes 1")
        self.assertIsNone(page.evaluate(STORED))

        x.click("#saveLayoutBtn")
        pads.wait(PAD, "LAYOUT_DATA_END\n", timeout=15)
        pads.send(PAD, "LAYOUT_OK\n")
        page.wait_for(f"{BUTTON} === 'Uploaded!'", timeout=5, show=BUTTON)
        self.assertIsNone(page.evaluate(MARKER))
        backups = glob.glob(os.path.join(self.home, ".local/share/com.brenvik.zezo/backups/layout-*Z.json"))
        self.assertEqual(len(backups), 1)
        with open(backups[0], encoding="utf-8") as backup:
            self.assertEqual(backup.read(), page.evaluate(STORED))

        x.click("#backupsBtn")
        page.wait_for("document.querySelectorAll('#backupList .backup-item').length === 1")
        self.assertEqual(page.evaluate("document.querySelector('#backupList .backup-keys').textContent"), "1 key")

    def test_export_and_import_through_the_native_dialogs(self):
        app = self.start()
        page = app.page
        x = XInput(self.display, app.window, page)
        self.bind_print(x, 0, "out")
        page.wait_for(f"{label_of(0)} === 'out'")
        exported = os.path.join(self.home, "out", "mine.json")
        os.makedirs(os.path.dirname(exported))

        x.click("#exportBtn")
        dialog = XInput(self.display, self.wait_for_dialog("Export layout"), page)
        dialog.keys("ctrl+a")
        dialog.type(exported)
        dialog.keys("Return")
        self.wait_dialog_gone("Export layout")
        # The file is written once the dialog has closed.
        deadline = time.monotonic() + 5
        while not os.path.exists(exported):
            self.assertLess(time.monotonic(), deadline, f"not exported; {self.home} holds {sorted(os.listdir(self.home))}")
            time.sleep(0.1)
        with open(exported, encoding="utf-8") as file:
            self.assertEqual(json.loads(file.read()), json.loads(page.evaluate(MODEL)))
        self.assertEqual(os.listdir(os.path.dirname(exported)), ["mine.json"])

        # Another edit, then the file brings the exported layout back.
        self.bind_print(x, 0, "later")
        page.wait_for(f"{label_of(0)} === 'later'")
        x.click("#importBtn")
        dialog = XInput(self.display, self.wait_for_dialog("Import layout"), page)
        dialog.keys("ctrl+l")
        dialog.type(exported)
        dialog.keys("Return")
        self.wait_dialog_gone("Import layout")
        page.wait_for(f"{label_of(0)} === 'out'", show=label_of(0))
        self.assertEqual(page.evaluate(MARKER), "Unsaved changes 1")

        # A bad file: its message, and the layout as it was.
        bad = os.path.join(self.home, "out", "bad.json")
        with open(exported, encoding="utf-8") as file:
            text = file.read()
        with open(bad, "w", encoding="utf-8") as file:
            file.write(text.replace('"print"', '"macro"', 1))
        before = page.evaluate(MODEL)
        self.record_alerts(page)
        x.click("#importBtn")
        dialog = XInput(self.display, self.wait_for_dialog("Import layout"), page)
        dialog.keys("ctrl+l")
        dialog.type(bad)
        dialog.keys("Return")
        self.wait_dialog_gone("Import layout")
        time.sleep(0.5)
        x.keys("Return")  # dismisses the alert
        page.wait_for("window.alerts.length === 1")
        self.assertEqual(page.evaluate("window.alerts"), ['Import failed: Layer 0, key 0: unknown type "macro"'])
        self.assertEqual(page.evaluate(MODEL), before)


if __name__ == "__main__":
    unittest.main()
