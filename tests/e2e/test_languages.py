"""The host's texts in the user's language, the real programs under Xvfb: the
settings' language reaches the page at once, and the status icon's menu, its tooltip
and the next window from then on; a pseudo-language catalog beside copies of the
programs leaves no English word in the real window's page (in every state the page
tests walk), the tray's menu, a notification, the command line's human output, the
activity's words and the device notice the host sends the page, while --json, the
window's title and the pad's words stay as they are."""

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
from support.simulated_pad import SimulatedPads
from support.x_input import XInput

SETTINGS_READY = ("document.getElementById('settingsDialog').open && "
                  "document.getElementById('languageSelect').options.length > 1")
# The program's name and what the test itself hands the commands.
OWN_WORDS = ("brenvik", "zezo", "Brenvik", "Zezo", "bogus")
PAD = "ttyACM0"
PORT = f"/dev/{PAD}"
NOTICE = "document.getElementById('deviceNotice')"
CONNECTION = "window.__BRENVIK__.invoke('get_connection_status')"
# The page tests' key names as X names them.
X_KEYS = {"Control": "ctrl"}


class LanguagesTest(BackgroundAppTestCase):
    maxDiff = None  # every English word left, each in its place

    def saved_settings(self):
        with open(self.settings_file(), encoding="utf-8") as file:
            return json.load(file)

    def start_background(self, binary=BINARY, port=None, log=None):
        with open(log or os.devnull, "wb") as output:
            process = subprocess.Popen([os.path.abspath(binary), "--background"],
                                       env=program_environment(self.display, self.home, port or free_port(), self.env),
                                       stdout=output, stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def pseudo_programs(self):
        """Copies of the programs beside a pseudo-language catalog, the language asked for."""
        binary = programs_with_pseudo_catalog(tempfile.mkdtemp(dir=self.home))
        self.env.update({"LANGUAGE": PSEUDO, "LANG": "en_US.UTF-8", "LC_ALL": "", "LC_MESSAGES": ""})
        return binary

    def command(self, binary, *arguments, language=True):
        """A command's exit code and output, in the pseudo-language or (language=False) in English."""
        env = program_environment(self.display, self.home, free_port(), self.env)
        if not language:
            env["LANGUAGE"] = ""
        done = subprocess.run([binary, *arguments], capture_output=True, text=True, env=env, timeout=60)
        return done.returncode, done.stdout, done.stderr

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
        binary = self.pseudo_programs()

        def command(*arguments, language=True):
            return self.command(binary, *arguments, language=language)

        for arguments in (("status",), ("bogus",), ("--help",), ("export", "-"), ("activity",)):
            code, out, err = command(*arguments)
            self.assertEqual(english_words(out + err, OWN_WORDS), [], arguments)
            self.assertEqual(code, command(*arguments, language=False)[0], "the exit code stays")
        self.assertEqual(command("status", "--json"), command("status", "--json", language=False),
                         "--json stays English")
        # A refused file: the check's reason in the language, in JSON as it always was.
        refused = os.path.join(self.home, "refused.json")
        with open(refused, "w", encoding="utf-8") as file:
            file.write('{"0": {"0": {"type": "combo", "value": ["LEFT_CONTROL", "LEFT_CONTROL"]}}}')
        code, out, err = command("upload", refused)
        self.assertEqual(code, 4)
        self.assertEqual(english_words(err.replace(refused, ""), OWN_WORDS), [], err)
        self.assertIn('"LEFT_CONTROL"', err, "the key name stays")
        self.assertEqual(command("upload", refused, "--json"), command("upload", refused, "--json", language=False),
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
        self.assertEqual(english_words(notification["body"], OWN_WORDS), [], notification["body"])
        self.assertIsNone(process.poll())

    def start_window(self, binary, pad):
        """The window program beside a simulated pad described as `pad`; the app and the pads."""
        pads = SimulatedPads([pad])
        self.pads.append(pads)
        app = RunningApp(self.display, self.home, self.env, wrapper=pads.wrapper, binary=binary)
        self.processes.append(app.process)
        pads.connect()
        return app, pads

    def test_a_pseudo_language_leaves_no_english_in_the_activity_and_the_device_notice(self):
        binary = self.pseudo_programs()
        app, pads = self.start_window(binary, PAD)
        wait_until(lambda: app.page.evaluate(CONNECTION) == PORT, timeout=15, what="the pad connected")

        missing = os.path.join(self.home, "gone")
        self.assertTrue(pads.send(PAD, f"LAUNCH_APP:{missing}\n"))
        self.assertTrue(pads.send(PAD, "hello from the pad\n"))

        def listing_with_both():
            listing = self.command(binary, "activity")[1]
            return listing if "hello" in listing else None

        listing = wait_until(listing_with_both, what="the launch and the ignored line in the activity")
        # What the pad and the system said, and the time, stay as they are.
        shown = [line[len("2026-12-31 23:59:59"):].replace(PORT, "").replace(missing, "")
                 .replace("hello from the pad", "").replace("(No such file or directory)", "")
                 for line in listing.splitlines()]
        self.assertEqual(len(shown), 3, listing)
        self.assertEqual(english_words(" ".join(shown), OWN_WORDS), [], listing)
        self.assertIn("LAUNCH_APP:", listing, "the pad's word stays")
        self.assertEqual(self.command(binary, "activity", "--json"),
                         self.command(binary, "activity", "--json", language=False), "--json stays English")

        app.page.close()
        app.process.kill()
        app.process.wait()

        # Another program holds the pad's port: the notice the host sends the page.
        app, pads = self.start_window(binary, f"{PAD}:held")
        holder = pads.holder(PAD)
        notice = wait_until(lambda: app.page.evaluate(f"{NOTICE}.hidden ? '' : {NOTICE}.textContent"), timeout=15,
                            what="the device notice")
        told = notice.replace(PORT, "").replace("serial-monitor-stand-in", "")
        self.assertEqual(english_words(told, OWN_WORDS), [], notice)
        self.assertIn(str(holder), notice)
        code, out, err = self.command(binary, "status")
        self.assertEqual((code, err), (2, ""))
        self.assertEqual(english_words(out.replace(PORT, "").replace("serial-monitor-stand-in", ""), OWN_WORDS), [],
                         out)
        machine = self.command(binary, "status", "--json")
        self.assertEqual(machine, self.command(binary, "status", "--json", language=False), "--json stays English")
        self.assertIn("is in use by serial-monitor-stand-in", json.loads(machine[1])["problem"]["detail"])

    def test_a_pseudo_language_leaves_no_english_in_the_real_window(self):
        pages = page_states()
        binary = self.pseudo_programs()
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
            return [f"{state}: {word}" for word in left]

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
