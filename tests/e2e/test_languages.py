"""The host's texts in the user's language, the real programs under Xvfb: the
settings' language reaches the page at once, and the status icon's menu, its tooltip
and the next window from then on; a pseudo-language catalog beside copies of the
programs leaves no English word in the tray's menu, a notification and the command
line's human output, while --json and the pad's words stay as they are."""

import json
import os
import select
import subprocess
import tempfile
import unittest

from support.app import BINARY, TITLE, free_port, program_environment
from support.background_app import BackgroundAppTestCase
from support.inspector import PageInspector
from support.processes import wait_until
from support.pseudo_language import PSEUDO, english_words, programs_with_pseudo_catalog
from support.x_input import XInput

SETTINGS_READY = ("document.getElementById('settingsDialog').open && "
                  "document.getElementById('languageSelect').options.length > 1")
# The program's name and what the test itself hands the commands.
OWN_WORDS = ("brenvik", "zezo", "Brenvik", "Zezo", "bogus")


class LanguagesTest(BackgroundAppTestCase):
    def write_settings(self, **settings):
        folder = os.path.join(self.home, ".config", "com.brenvik.zezo")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "settings.json"), "w", encoding="utf-8") as file:
            json.dump(settings, file)

    def saved_settings(self):
        with open(os.path.join(self.home, ".config", "com.brenvik.zezo", "settings.json"), encoding="utf-8") as file:
            return json.load(file)

    def start_background(self, binary=BINARY, port=None, log=None):
        with open(log or os.devnull, "wb") as output:
            process = subprocess.Popen([os.path.abspath(binary), "--background"],
                                       env=program_environment(self.display, self.home, port or free_port(), self.env),
                                       stdout=output, stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def menu(self):
        item = self.status_item()
        return item, set(self.bus.menu_labels(item))

    def test_the_settings_language_reaches_the_page_at_once_and_the_host_from_then_on(self):
        self.write_settings(runInBackground=True, startAtLogin=False, language="de")
        port = free_port()
        process = self.start_background(port=port)
        item, labels = self.menu()
        self.assertEqual(labels, {"Brenvik Zezo öffnen", "Beenden"})
        wait_until(lambda: self.bus.item_property(item, "ToolTip")[3] == "Getrennt", what="the tooltip")

        self.bus.click(item, "Brenvik Zezo öffnen")
        window = wait_until(lambda: self.display.find_window(TITLE), timeout=15, what="the window")
        page = PageInspector(port)
        page.wait_for("document.getElementById('saveLayoutBtn').textContent === 'Aufs Macropad speichern'")
        self.assertEqual(page.evaluate("document.documentElement.lang"), "de", "the saved language, from the start")

        x = XInput(self.display, window, page)
        x.click("#settingsBtn")
        page.wait_for(SETTINGS_READY)
        page.evaluate("(select => { select.value = 'fr'; select.dispatchEvent(new Event('change')); })"
                      "(document.getElementById('languageSelect'))")
        page.wait_for("document.getElementById('saveLayoutBtn').textContent === 'Enregistrer sur le Macropad'")
        wait_until(lambda: self.saved_settings().get("language") == "fr", what="the language saved")

        page.close()
        self.display.close_window(window)
        item, labels = self.menu()
        self.assertEqual(labels, {"Ouvrir Brenvik Zezo", "Quitter"}, "the status icon of the next program")
        self.bus.click(item, "Quitter")
        self.assertEqual(process.wait(5), 0)

    def test_a_pseudo_language_leaves_no_english_in_the_tray_a_notification_and_the_command_line(self):
        folder = tempfile.mkdtemp(dir=self.home)
        binary = programs_with_pseudo_catalog(folder)
        self.env.update({"LANGUAGE": PSEUDO, "LANG": "en_US.UTF-8", "LC_ALL": "", "LC_MESSAGES": ""})

        def command(*arguments, language=True):
            env = program_environment(self.display, self.home, free_port(), self.env)
            if not language:
                env["LANGUAGE"] = ""
            done = subprocess.run([binary, *arguments], capture_output=True, text=True, env=env, timeout=60)
            return done.returncode, done.stdout, done.stderr

        for arguments in (("status",), ("bogus",), ("--help",), ("export", "-")):
            code, out, err = command(*arguments)
            self.assertEqual(english_words(out + err, OWN_WORDS), [], arguments)
            self.assertEqual(code, command(*arguments, language=False)[0], "the exit code stays")
        self.assertEqual(command("status", "--json"), command("status", "--json", language=False),
                         "--json stays English")

        notifications = self.notification_server()
        self.env["DISPLAY"] = ":4242"  # no such display: the window cannot open
        self.write_settings(runInBackground=True, startAtLogin=False)
        process = self.start_background(binary)
        item, labels = self.menu()
        self.assertEqual(english_words(" ".join(labels), OWN_WORDS), [], labels)
        wait_until(lambda: self.bus.item_property(item, "ToolTip")[3], what="the tooltip")
        self.assertEqual(english_words(self.bus.item_property(item, "ToolTip")[3]), [])

        opened = subprocess.run([binary], env=program_environment(self.display, self.home, free_port(), self.env),
                                capture_output=True, timeout=20)
        self.assertEqual(opened.returncode, 0)
        self.assertTrue(select.select([notifications], [], [], 20)[0], "no notification")
        notification = json.loads(notifications.readline())
        self.assertEqual(english_words(notification["summary"]), [])
        # The reason in the parentheses is the toolkit's own.
        self.assertEqual(english_words(notification["body"].split("(")[0], OWN_WORDS), [])
        self.assertIsNone(process.poll())


if __name__ == "__main__":
    unittest.main()
