"""The real program under Xvfb: its window, its page bridge, its dialogs and its storage."""

import json
import os
import shutil
import subprocess
import time
import unittest

from support.app import BINARY, AppTestCase, RunningApp, allow_core_dumps, copy_program, free_port, program_environment
from support.inspector import JavaScriptError
from support.processes import have_ended, wait_until, web_engine_processes
from support.x_input import XInput
from support.xserver import window_title

ENVIRONMENT_GUARD = os.environ.get("ZEZO_ENVIRONMENT_GUARD", "build/default/host/tests/libenvironment_guard.so")


class ShellTest(AppTestCase):
    def test_window_opens_centred_at_its_size_with_its_limits(self):
        app = self.start()
        x, y, width, height = self.display.geometry(app.window)
        screen_width, screen_height = self.display.screen_size()
        self.assertEqual((width, height), (1100, 700))
        self.assertEqual(self.display.min_size(app.window), (900, 620))
        self.assertLessEqual(abs(x - (screen_width - width) // 2), 1)
        self.assertLessEqual(abs(y - (screen_height - height) // 2), 1)
        self.assertEqual(app.page.evaluate("document.title"), "Brenvik Zezo")
        self.assertEqual(app.page.evaluate("location.href"), "app://localhost/index.html")
        # Larger sizes are the installed launcher icon's.
        self.assertEqual(self.display.icon_sizes(app.window), [(16, 16), (24, 24), (32, 32), (48, 48), (64, 64)])

    def test_text_is_drawn_in_the_fonts_of_the_pages_own_list(self):
        # The shell gives the page the families of its list that the desktop has;
        # drawn from the page's own list instead, nothing may look different, whatever
        # the desktop's own interface font.
        for desktop_font in ("Sans 10", "DejaVu Serif 11"):
            with self.subTest(desktop_font=desktop_font):
                settings = os.path.join(self.home, ".config", "gtk-3.0")
                os.makedirs(settings, exist_ok=True)
                with open(os.path.join(settings, "settings.ini"), "w") as ini:
                    ini.write(f"[Settings]\ngtk-font-name = {desktop_font}\n")
                app = self.start()
                try:
                    page = app.page
                    given = page.evaluate("getComputedStyle(document.body).getPropertyValue('--page-font')")
                    self.assertTrue(given.strip().endswith("sans-serif"), given)
                    # The left panel's overlay scroll bar shows for a few seconds after the load.
                    time.sleep(4)
                    shown = self._fonts_and_look(app)
                    page.evaluate("document.documentElement.style.setProperty('--page-font', 'initial')")
                    own_list = self._fonts_and_look(app)
                    self.assertEqual(shown[0], own_list[0])
                    # Repainted, a rounded border's edge may shade a few levels apart; other
                    # letters would move whole pixels.
                    self.assertEqual(len(shown[1]), len(own_list[1]))
                    self.assertLessEqual(max(abs(a - b) for a, b in zip(shown[1], own_list[1])), 8,
                                         "the window looks different")
                finally:
                    app.kill()

    def _fonts_and_look(self, app):
        """The font of text of each size and weight at rest, and the window's pixels."""
        selectors = ("h1.logo", ".logo span", "#statusText", "#saveLayoutBtn", "#layerSelect", "#gridLabel",
                     ".btn-tool", ".legend-badge", ".key-index", ".key-label", ".empty-title")
        # The status pill pulses: every animation held at its start for the picture.
        app.page.evaluate("document.getAnimations().forEach((a) => { a.pause(); a.currentTime = 0; })")
        app.page.evaluate("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))")
        time.sleep(0.3)
        return {selector: app.page.primary_font(selector) for selector in selectors}, self.display.pixels(app.window)

    def test_page_reaches_the_host_only_through_invoke(self):
        page = self.start().page
        self.assertIsNone(page.evaluate("window.__BRENVIK__.invoke('get_connection_status')"))
        with self.assertRaises(JavaScriptError) as rejected:
            page.evaluate("window.__BRENVIK__.invoke('Get_Connection_Status')")
        self.assertIn("Get_Connection_Status", str(rejected.exception))
        with self.assertRaises(JavaScriptError):
            page.evaluate("window.__BRENVIK__.invoke(' get_connection_status')")

    def test_calls_without_the_key_are_refused(self):
        page = self.start().page
        # Hold back one real call so its id is pending, then post it again without
        # the key and with a wrong key: neither may be answered. The genuine
        # message still is.
        page.evaluate("""(() => {
            const channel = window.webkit.messageHandlers.brenvikBridge;
            const post = channel.postMessage.bind(channel);
            window.held = [];
            channel.postMessage = (message) => { window.held.push(message); };
            window.answer = 'pending';
            window.__BRENVIK__.invoke('scan_shortcuts_folder').then(v => { window.answer = v; });
            channel.postMessage = post;
            window.post = post;
        })()""")
        message = json.loads(page.evaluate("window.held[0]"))
        without_key = {k: v for k, v in message.items() if k != "key"}
        wrong_key = dict(message, key="0" * len(message["key"]))
        empty_key = dict(message, key="")
        prefix_key = dict(message, key=message["key"][:-1])
        for forged in (without_key, wrong_key, empty_key, prefix_key):
            page.evaluate(f"window.post({json.dumps(json.dumps(forged))})")
        # The page's side holds the key too: a completion or an event under another
        # key is dropped.
        forged_key = json.dumps("0" * len(message["key"]))
        page.evaluate(f"window.__brenvikComplete({forged_key}, {message['id']}, true, 'forged')")
        page.evaluate(f"window.__brenvikEvent({forged_key}, 'connection', {{ port: 'forged', problem: null }})")
        time.sleep(1)
        self.assertEqual(page.evaluate("window.answer"), "pending")
        self.assertIsNone(page.evaluate("window.__BRENVIK__.invoke('get_connection_status')"))
        page.evaluate("window.post(window.held[0])")
        page.wait_for("window.answer !== 'pending'")
        self.assertEqual(page.evaluate("window.answer"), [])

    def test_no_zoom_keys_and_no_context_menu(self):
        app = self.start()
        x = XInput(self.display, app.window, app.page)
        width = app.page.evaluate("window.innerWidth")
        x.keys("ctrl+plus", "ctrl+equal", "ctrl+minus")
        windows_before = self.display.viewable_windows()
        x.click("#keyGrid", button=3)
        time.sleep(0.5)
        self.assertEqual(app.page.evaluate("window.innerWidth"), width)
        self.assertEqual(self.display.viewable_windows(), windows_before)

    def test_the_pages_alerts_and_confirmations_are_the_programs_own_dialogs(self):
        app = self.start()
        page = app.page
        x = XInput(self.display, app.window, page)
        for script, key, answer in (("alert('Saved.')", "Return", None), ("confirm('Discard?')", "Return", True),
                                    ("confirm('Discard?')", "Escape", False)):
            with self.subTest(script=script, key=key):
                before = set(self.display.viewable_windows())
                # A click opens it: while it is open the page answers the inspector nothing.
                page.evaluate("(window.answer = 'open', document.getElementById('gridLabel').addEventListener("
                              f"'click', () => {{ window.answer = {script} ?? null; }}, {{ once: true }}), 0)")
                x.click("#gridLabel")
                dialog = self._new_window(before)
                self.assertEqual(window_title(self.display.x, dialog), "Brenvik Zezo")
                self.assertEqual(dialog.get_wm_transient_for(), app.window, "over the program's window")
                XInput(self.display, dialog, page).keys(key)
                page.wait_for(f"window.answer === {json.dumps(answer)}", show="window.answer")
                self.assertEqual(set(self.display.viewable_windows()), before)

    def _new_window(self, before, timeout=10):
        """The top-level window that was not shown before, once it is."""
        deadline = time.monotonic() + timeout
        while not (new := set(self.display.viewable_windows()) - before):
            self.assertLess(time.monotonic(), deadline, "no dialog window of the program's own appeared")
            time.sleep(0.05)
        self.assertEqual(len(new), 1, new)
        return self.display.x.create_resource_object("window", new.pop())

    def test_navigation_away_from_the_app_is_refused(self):
        page = self.start().page
        page.evaluate("(location.href = 'https://example.invalid/', 0)")
        time.sleep(1)
        self.assertEqual(page.evaluate("location.href"), "app://localhost/index.html")

    def test_the_environment_is_settled_before_a_second_thread_runs(self):
        # Another thread reading the environment while it changes can read freed
        # memory: the device listener's port listing crashed now and then while the
        # toolkit set its variables at start.
        changes = os.path.join(self.home, "environment-changes")
        app = self.start({"LD_PRELOAD": os.path.abspath(ENVIRONMENT_GUARD), "ZEZO_ENVIRONMENT_CHANGES": changes})
        self.assertEqual(app.close_window(), 0)
        with open(changes, "a+") as record:
            record.seek(0)
            program_changes = [line for line in record if line.split()[0] == str(app.process.pid)]
        self.assertEqual(program_changes, [])

    def test_a_start_without_a_display_says_why_and_exits_1(self):
        # A start that cannot go on is no crash: the message and exit code 1, no core.
        for display in (None, ":4242"):
            with self.subTest(display=display):
                env = program_environment(self.display, self.home, free_port())
                env.pop("WAYLAND_DISPLAY", None)
                if display:
                    env["DISPLAY"] = display
                else:
                    env.pop("DISPLAY")
                started = subprocess.run([os.path.abspath(BINARY)], env=env, cwd=self.home, capture_output=True,
                                         stdin=subprocess.DEVNULL, timeout=60, preexec_fn=allow_core_dumps)
                self.assertEqual(started.returncode, 1, started.stderr)
                self.assertIn(b"error: the GUI toolkit cannot start\n", started.stderr)
                self.assertEqual([name for name in os.listdir(self.home) if name.startswith("core")], [])

    def test_local_storage_survives_a_restart_and_closing_exits_cleanly(self):
        app = self.start()
        app.page.evaluate("localStorage.setItem('brenvik_probe', 'kept ✓')")
        self.assertEqual(app.close_window(), 0)

        app = self.start()
        self.assertEqual(app.page.evaluate("localStorage.getItem('brenvik_probe')"), "kept ✓")
        started = time.monotonic()
        self.assertEqual(app.close_window(), 0)
        self.assertLess(time.monotonic() - started, 5)

    def test_layouts_stored_by_an_earlier_install_are_found_after_an_upgrade(self):
        # The engine keeps the page's storage in a folder named by the program's
        # identifier; an update that moved it would orphan every user's layout. The
        # first run stores a layout; only that folder is carried into a fresh home,
        # and a copy of the binary under another name and path must show the layout.
        stored = {"0": {"2": {"type": "print", "value": "kept", "appName": ""}}}
        app = self.start()
        app.page.evaluate(f"localStorage.setItem('brenvik_sync_layout', {json.dumps(json.dumps(stored))})")
        engine_processes = web_engine_processes(app.process.pid)
        self.assertEqual(app.close_window(), 0)
        # The engine's storage process writes its last changes as it ends, a moment
        # after the window program: only then is the folder whole.
        wait_until(lambda: have_ended(engine_processes), what="the web engine's processes to end")

        data = os.path.join(".local", "share", "com.brenvik.zezo")
        self.assertTrue(os.path.isdir(os.path.join(self.home, data)), "no storage at the known place")
        upgraded = os.path.join(self.home, "upgraded")
        shutil.copytree(os.path.join(self.home, data), os.path.join(upgraded, data))
        binary = os.path.join(upgraded, "opt", "brenvik-zezo-next")
        os.makedirs(os.path.dirname(binary))
        copy_program(binary)

        app = RunningApp(self.display, upgraded, binary=binary)
        self.apps.append(app)
        app.page.wait_for("document.querySelectorAll('#keyGrid .key-label')[2].textContent === 'kept'",
                          show="[...document.querySelectorAll('#keyGrid .key-label')].map(l => l.textContent)")


if __name__ == "__main__":
    unittest.main()
