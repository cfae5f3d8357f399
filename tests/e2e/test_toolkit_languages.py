"""The toolkit's own texts in the real window, on an English system with the settings'
language German: the buttons of the page's confirmation and prompt (GTK's and wx's
texts) and of the export's file chooser (GTK's), as the accessibility bus reads them,
and in French once the settings change the language."""

import json
import os
import subprocess
import time

from support.app import AppTestCase
from support.session_bus import SessionBus
from support.x_input import XInput

DIALOGS = os.path.join(os.path.dirname(__file__), "support", "toolkit_dialogs.py")
ENGLISH_SYSTEM = {"LANG": "en_US.UTF-8", "LANGUAGE": "", "LC_ALL": "", "LC_MESSAGES": ""}


class ToolkitLanguagesTest(AppTestCase):
    def setUp(self):
        super().setUp()
        runtime = os.path.join(self.home, "bus")
        os.makedirs(runtime, mode=0o700)
        self.bus = SessionBus(runtime=runtime)
        self.addCleanup(self.bus.close)

    def dialogs(self):
        read = subprocess.run(["/usr/bin/python3", DIALOGS, self.bus.address], capture_output=True, text=True,
                              timeout=30)
        self.assertEqual(read.returncode, 0, read.stderr)
        return json.loads(read.stdout)

    def dialog(self, timeout=15):
        """The one dialog showing, once it shows its buttons."""
        deadline = time.monotonic() + timeout
        while not (len(dialogs := self.dialogs()) == 1 and dialogs[0]["buttons"]):
            self.assertLess(time.monotonic(), deadline, f"no dialog read: {dialogs}")
            time.sleep(0.2)
        return dialogs[0]

    def close_dialog(self, x, timeout=15):
        x.keys("Escape")
        deadline = time.monotonic() + timeout
        while self.dialogs():
            self.assertLess(time.monotonic(), deadline, "the dialog stayed open")
            time.sleep(0.2)

    def page_dialog_buttons(self, app, x, script):
        """The buttons of the dialog the page's script opens (from a click: while it is
        open the page answers the inspector nothing), then closed with Escape."""
        app.page.evaluate("(document.getElementById('gridLabel').addEventListener("
                          f"'click', () => {{ {script}; }}, {{ once: true }}), 0)")
        x.click("#gridLabel")
        buttons = set(self.dialog()["buttons"])
        self.close_dialog(x)
        return buttons

    def test_the_toolkits_texts_follow_the_settings_language(self):
        self.write_settings(runInBackground=False, startAtLogin=False, language="de")
        app = self.start({"DBUS_SESSION_BUS_ADDRESS": self.bus.address, **ENGLISH_SYSTEM})
        x = XInput(self.display, app.window, app.page)
        self.assertEqual(self.page_dialog_buttons(app, x, "confirm('?')"), {"Abbrechen", "OK"}, "GTK's")
        self.assertEqual(self.page_dialog_buttons(app, x, "prompt('?', '')"), {"Abbrechen", "OK"}, "wx's, GTK's")

        x.click("#exportBtn")
        chooser = self.dialog()
        self.assertEqual(chooser["role"], "file chooser")
        self.assertTrue({"Abbrechen", "Speichern"} <= set(chooser["buttons"]), chooser)
        self.assertFalse({"Cancel", "Save"} & set(chooser["buttons"]), chooser)
        self.close_dialog(x)

        x.click("#settingsBtn")
        app.page.wait_for("document.getElementById('settingsDialog').open && "
                          "document.getElementById('languageSelect').options.length > 1")
        app.page.evaluate("(select => { select.value = 'fr'; select.dispatchEvent(new Event('change')); })"
                          "(document.getElementById('languageSelect'))")
        app.page.wait_for("document.documentElement.lang === 'fr'")
        app.page.evaluate("document.getElementById('settingsDialog').close()")
        self.assertIn("Annuler", self.page_dialog_buttons(app, x, "confirm('?')"))


if __name__ == "__main__":
    import unittest
    unittest.main()
