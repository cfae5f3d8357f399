"""The window program under Wine on a simulated WebView2 engine (simulated_webview2/),
put beside a copy of the programs as their WebView2Loader.dll: the page served from
the packed files on its fixed origin, the bridge's key, the navigation veto, the
engine's data folder, the page's dialogs as the program's own, and each way the
engine can fail: one message that says what went wrong, no crash, and with "Run in
the background" on the listener going on."""

import glob
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from wine_desktop import BACKGROUND_PROGRAM, PREFIX, PRODUCT, WINDOW_PROGRAM, WineDesktopTestCase, wait_for

ENGINE = os.environ["ZEZO_SIMULATED_WEBVIEW2"]
PACKED_PAGE = os.environ["ZEZO_PACKED_PAGE"].split(",")
ORIGIN = "https://brenvik-zezo.invalid/"
COMPLETION = re.compile(r'window\.__brenvikComplete\("([0-9a-f]*)", (\d+), (true|false)')


class SimulatedEngineTestCase(WineDesktopTestCase):
    def setUp(self):
        super().setUp()
        self.folder = tempfile.mkdtemp(prefix="zezo-webview2-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        for program in (WINDOW_PROGRAM, BACKGROUND_PROGRAM, ENGINE):
            shutil.copy(program, self.folder)
        self.program = os.path.join(self.folder, os.path.basename(WINDOW_PROGRAM))
        self.record_file = os.path.join(self.folder, "record.jsonl")
        self.error_file = os.path.join(self.folder, "stderr.txt")

    def start(self, failure="", dialog=""):
        """The window program, its engine failing in the given way and its page opening a
        script dialog of the given kind; standard error to a file."""
        for path in (self.record_file, self.error_file):
            if os.path.exists(path):
                os.remove(path)
        env = dict(self.desktop.env, ZEZO_SIMULATED_WEBVIEW2_FAIL=failure, ZEZO_SIMULATED_WEBVIEW2_DIALOG=dialog,
                   ZEZO_SIMULATED_WEBVIEW2_RECORD="Z:" + self.record_file.replace("/", "\\"))
        with open(self.error_file, "wb") as errors:
            program = subprocess.Popen(["wine", self.program], env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=errors)
        self.desktop.started.append(program)
        return program

    def records(self, event):
        if not os.path.exists(self.record_file):
            return []
        with open(self.record_file, encoding="utf-8") as file:
            lines = [json.loads(line) for line in file if line.endswith("\n")]
        return [line for line in lines if line["event"] == event]

    def errors(self):
        with open(self.error_file, encoding="utf-8", errors="replace") as file:
            return file.read()


class PageOnTheEngine(SimulatedEngineTestCase):
    def completions(self):
        return [COMPLETION.search(script["text"]).groups() for script in self.records("script")
                if COMPLETION.search(script["text"])]

    def test_serves_the_packed_page_answers_only_keyed_calls_and_stays_on_its_origin(self):
        program = self.start()
        refused = wait_for(lambda: [n for n in self.records("navigation") if n["uri"] == "https://example.com/"],
                           timeout=60, what="the page's try to leave its origin")
        self.assertFalse(refused[0]["allowed"])
        completed = wait_for(self.completions, what="the answer to the call with the key")
        self.assertIsNone(program.poll())

        self.assertEqual([n["uri"] for n in self.records("navigation") if n["allowed"]], [ORIGIN + "index.html"])
        self.assertEqual([f["uri"] for f in self.records("filter")], [ORIGIN + "*"])
        served = {request["uri"]: request for request in self.records("request")}
        for path in PACKED_PAGE:
            name = os.path.basename(path)
            with self.subTest(name):
                request = served[ORIGIN + name]
                self.assertEqual(request["status"], 200)
                with open(path, "rb") as file:
                    self.assertEqual(bytes.fromhex(request["body"]), file.read())
        self.assertEqual(served[ORIGIN + "favicon.ico"]["status"], 404)
        self.assertEqual(set(served), {ORIGIN + os.path.basename(path) for path in PACKED_PAGE} | {ORIGIN + "favicon.ico"})

        # Calls 1 (no key) and 2 (another key) came before call 3 and had no answer.
        key = json.loads(self.records("message")[0]["text"])["key"]
        self.assertEqual(len(key), 64)
        self.assertEqual(completed, [(key, "3", "true")])
        wait_for(lambda: [s for s in self.records("script") if f'window.__brenvikEvent("{key}", "connection"' in s["text"]],
                 what="the connection's state sent to the page")

        settings = {setting["name"]: setting["value"] for setting in self.records("setting")}
        self.assertEqual(settings, settings | {"AreDevToolsEnabled": False, "AreDefaultContextMenusEnabled": False,
                                               "IsWebMessageEnabled": True})

    def test_keeps_the_page_data_in_the_fixed_local_folder(self):
        self.start()
        wait_for(lambda: len(self.records("environment")) == 2, what="the program's and wx's environments")
        user = [f for f in glob.glob(os.path.join(PREFIX, "drive_c", "users", "*")) if not f.endswith("/Public")]
        expected = rf"C:\users\{os.path.basename(user[0])}\AppData\Local\com.brenvik.zezo".lower()
        for environment in self.records("environment"):
            self.assertEqual(environment["userDataFolder"].rstrip("\\").lower(), expected)
            self.assertEqual(environment["WEBVIEW2_USER_DATA_FOLDER"].rstrip("\\").lower(), expected)


class ScriptDialogsOnTheEngine(SimulatedEngineTestCase):
    CASES = [  # kind, key, what the engine hears: accepted, text
        ("alert", "Return", False, ""),
        ("confirm", "Return", True, ""),
        ("confirm", "Escape", False, ""),
        ("prompt", "Return", True, "Layer 1"),
        ("prompt", "Escape", False, ""),
        ("beforeunload", "Return", True, ""),
    ]

    def test_the_pages_dialogs_are_the_programs_own_and_their_answers_reach_the_engine(self):
        for kind, key, accepted, text in self.CASES:
            with self.subTest(kind=kind, key=key):
                self.desktop.log_in()
                self.desktop.write_settings(runInBackground=False, startAtLogin=False)
                program = self.start(dialog=kind)
                window = self.desktop.wait_for_window(PRODUCT)
                opened = wait_for(lambda: self.records("dialog"), what="the page's dialog")
                self.assertFalse(opened[0]["byEngine"], "the engine's own dialogs are off")
                dialog = wait_for(lambda: next((w for w in self.desktop.display.windows_titled(PRODUCT)
                                                if w.id != window.id), None), what="the program's own dialog")
                self.desktop.xdotool("windowfocus", "--sync", str(dialog.id), "key", key)
                answer = wait_for(lambda: self.records("dialog answer"), what="the dialog's answer")
                self.assertEqual((answer[0]["accepted"], answer[0]["text"]), (accepted, text))
                program.kill()
                program.wait(30)


class EngineFailures(SimulatedEngineTestCase):
    FAILURES = [
        ("runtime", "needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer"),
        ("environment", "cannot start the Microsoft Edge WebView2 Runtime"),
        ("environment-callback", "web engine cannot use its data folder"),
        ("controller", "web engine cannot open its view"),
    ]
    DOWNLOAD = "https://developer.microsoft.com/microsoft-edge/webview2/"

    def test_each_failure_shows_its_message_and_the_listener_goes_on(self):
        for failure, message in self.FAILURES:
            with self.subTest(failure):
                self.desktop.log_in()  # a fresh session: no program left from the case before
                self.desktop.write_settings(runInBackground=True, startAtLogin=False)
                program = self.start(failure)
                self.desktop.dismiss_engine_message()
                program.wait(30)
                wait_for(self.desktop.tray, what="the background program's icon")
                self.assertEqual(len(self.desktop.processes(BACKGROUND_PROGRAM)), 1)
                errors = self.errors()
                self.assertIn(message, errors)
                self.assertEqual(self.DOWNLOAD in errors, failure == "runtime")
                self.assertEqual(errors.count("error: "), 1, errors)


if __name__ == "__main__":
    unittest.main()
