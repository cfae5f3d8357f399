"""The host's texts in the user's language, the real programs under Xvfb: the
settings' language reaches the page at once, and the status icon's menu, its tooltip
and the next window from then on; a pseudo-language catalog beside copies of the
programs leaves no English word in the real window's page (in every state the page
tests walk), the tray's menu, a notification and the command line's human output,
while --json, the window's title and the pad's words stay as they are."""

import json
import os
import select
import subprocess
import tempfile
import unittest

from support.app import BINARY, TITLE, RunningApp, free_port, program_environment
from support.background_app import BackgroundAppTestCase
from support.inspector import PageInspector
from support.processes import wait_until
from support.pseudo_language import PSEUDO, english_words, page_states, programs_with_pseudo_catalog
from support.x_input import XInput

SETTINGS_READY = ("document.getElementById('settingsDialog').open && "
                  "document.getElementById('languageSelect').options.length > 1")
# The program's name and what the test itself hands the commands.
OWN_WORDS = ("brenvik", "zezo", "Brenvik", "Zezo", "bogus")
# The page tests' key names as X names them.
X_KEYS = {"Control": "ctrl"}
# Texts the host hands the page that it still words in English, by the element showing them.
HOST_TEXTS_IN_ENGLISH = ("settingsNotice",)


class LanguagesTest(BackgroundAppTestCase):
    maxDiff = None  # every English word left, each in its place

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

    def test_a_pseudo_language_leaves_no_english_in_the_real_window(self):
        pages = page_states()
        folder = tempfile.mkdtemp(dir=self.home)
        binary = programs_with_pseudo_catalog(folder)
        self.env.update({"LANGUAGE": PSEUDO, "LANG": "en_US.UTF-8", "LC_ALL": "", "LC_MESSAGES": ""})
        # The shortcut and the installed program the page tests' host lists.
        shortcut = os.path.join(self.folder, "Calculator.lnk")
        open(shortcut, "w").close()
        entry = os.path.join(self.home, ".local", "share", "applications", "calculator.desktop")
        os.makedirs(os.path.dirname(entry))
        with open(entry, "w", encoding="utf-8") as file:
            file.write("[Desktop Entry]\nType=Application\nName=Calculator\nExec=/bin/true\n")
        # A bad settings file: the host's notice of it opens the settings at start.
        settings = os.path.join(self.home, ".config", "com.brenvik.zezo", "settings.json")
        os.makedirs(os.path.dirname(settings))
        with open(settings, "w", encoding="utf-8") as file:
            file.write("{")
        app = RunningApp(self.display, self.home, self.env, binary=binary)  # its title stays the product's name
        self.apps.append(app)
        page = app.page
        # The test's own files in the paths the page shows.
        kept = pages["keptWords"] + english_words(" ".join((shortcut, entry, settings + ".bad")))

        def english_left(state):
            # The installed programs are the machine's own: their names and paths stay.
            listed = page.evaluate("[...document.querySelectorAll('#programList .app-list-item')]"
                                   ".map(item => `${item.textContent} ${item.title}`).join(' ')")
            left = page.evaluate(f"({pages['check']})({json.dumps(kept + english_words(listed))})")
            return [f"{state}: {word}" for word in left if not word.startswith(HOST_TEXTS_IN_ENGLISH)]

        page.wait_for("document.getElementById('settingsNotice').textContent !== ''")
        found = english_left("the settings notice")
        x = XInput(self.display, app.window, page)
        x.keys("Escape")
        for key in ("stored", "draft"):
            page.evaluate(f"localStorage.setItem('brenvik_sync_{key}', {json.dumps(json.dumps(pages['sample'][key]))})")
        page.reload()
        page.wait_for(f"document.documentElement.lang === '{PSEUDO}'")
        for state in pages["states"]:
            self.take(page, x, state["steps"])
            page.wait_for(state["ready"], show="document.body.innerText")
            found += english_left(state["name"])
            self.take(page, x, state["leave"])
        self.assertEqual(found, [])
        self.assertEqual(page.evaluate("document.querySelectorAll('#keyGrid .key-label')[2].textContent"),
                         "LEFT_CONTROL+LEFT_SHIFT+ESCAPE", "the pad's key names stay")
        self.assertIsNotNone(self.display.find_window(TITLE))

    @staticmethod
    def take(page, x, steps):
        """Takes a page state's steps in the real window."""
        for step in steps:
            if "click" in step:
                x.click(step["click"])
            elif "press" in step:
                x.keys(X_KEYS.get(step["press"], step["press"]))
            elif "run" in step:
                page.evaluate(step["run"])
            else:
                page.emulate_media(step["media"])


if __name__ == "__main__":
    unittest.main()
