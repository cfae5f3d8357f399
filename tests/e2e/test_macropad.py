"""The whole program against a simulated pad: the pill, a save, a launch, a silent
pad and closing during an upload. The real binary runs inside the pads' private
mount namespace; the page is driven through the inspector and real X input."""

import json
import os
import shutil
import time
import unittest

from support.pad_app import PAD, PadAppTestCase, expected_frame, label_of

RECORDER = os.environ.get("LAUNCH_RECORDER", "")
STATUS = "document.getElementById('statusText').textContent"
BUTTON = "document.getElementById('saveLayoutBtn').textContent"
STORED = "localStorage.getItem('brenvik_sync_layout')"


class MacropadTest(PadAppTestCase):
    def wait_status(self, page, text, timeout=8):
        page.wait_for(f"{STATUS} === {json.dumps(text)}", timeout=timeout, show=STATUS)

    def test_pill_follows_the_pad_being_plugged_and_unplugged(self):
        app, pads, _ = self.start_with_pad(plugged=False)
        page = app.page
        self.assertEqual(page.evaluate(STATUS), "Searching...")
        self.assertEqual(page.evaluate("document.getElementById('statusDot').className"), "status-dot")
        self.wait_status(page, "Disconnected")

        pads.plug(PAD)
        # One listener rest (2.5 s) plus one poll interval (1.5 s), with room to spare.
        self.wait_status(page, "Connected", timeout=6)
        self.assertEqual(page.evaluate("window.__BRENVIK__.invoke('get_connection_status')"), f"/dev/{PAD}")
        pads.unplug(PAD)
        self.wait_status(page, "Disconnected", timeout=4)
        pads.plug(PAD)
        self.wait_status(page, "Connected", timeout=6)

    def test_connection_changes_reach_the_next_poll_without_a_round_trip(self):
        app, pads, _ = self.start_with_pad(plugged=False)
        page = app.page
        # Notes every message the page posts to the host, every connection event the
        # host sends, and every text the pill shows, each with the page's clock.
        page.evaluate("""(() => {
            window.log = { posted: [], events: [], pill: [] };
            const channel = window.webkit.messageHandlers.brenvikBridge;
            const post = channel.postMessage.bind(channel);
            channel.postMessage = (text) => { window.log.posted.push(JSON.parse(text).cmd); return post(text); };
            window.__BRENVIK__.listen('connection', (state) => window.log.events.push([performance.now(), state.port]));
            const text = document.getElementById('statusText');
            new MutationObserver(() => window.log.pill.push([performance.now(), text.textContent]))
                .observe(text, { childList: true, characterData: true, subtree: true });
        })()""")
        self.wait_status(page, "Disconnected")
        for plugged, text in [(True, "Connected"), (False, "Disconnected"), (True, "Connected")]:
            (pads.plug if plugged else pads.unplug)(PAD)
            self.wait_status(page, text, timeout=6)
        log = page.evaluate("window.log")

        ports = [port for _, port in log["events"]]
        self.assertEqual(ports[-3:], [f"/dev/{PAD}", None, f"/dev/{PAD}"], "one event per change")
        self.assertLessEqual(len(ports), 5, "before them only the state at load (sent at start and on request)")
        shown = [(at, text) for at, text in log["pill"]]
        for at, port in log["events"][-3:]:
            # The first poll after the event shows it: at most one interval later.
            first_after = next(seen for seen in shown if seen[0] >= at)
            self.assertEqual(first_after[1], "Connected" if port else "Disconnected")
            self.assertLess(first_after[0] - at, 1500 + 250, f"{log}")
        self.assertNotIn("get_connection_status", log["posted"], "polls are answered in the page")
        self.assertNotIn("get_device_problem", log["posted"])

    def test_bound_keys_are_uploaded_confirmed_and_launched(self):
        program = os.path.join(self.folder, "Marker Tool.exe")
        shutil.copy(RECORDER, program)
        app, pads, x = self.start_with_pad()
        page = app.page
        self.wait_status(page, "Connected")

        self.open_key(x, 0, "App")
        page.wait_for("document.querySelectorAll('#appList .app-list-item').length === 1")
        x.click("#appList .app-list-item")
        self.bind_print(x, 1, '  Kind regards, "åsa"  ')
        self.open_key(x, 2, "Combo")
        x.click("#comboDisplay")
        x.keys("ctrl+shift+a")
        page.wait_for("document.getElementById('comboDisplay').textContent === 'LEFT_CONTROL + LEFT_SHIFT + A'")
        x.click("#comboDone")
        page.wait_for(f"{label_of(2)} !== '—'")
        self.assertEqual([page.evaluate(label_of(k)) for k in range(3)],
                         ["Marker Tool", "Kind re", "LEFT_CONTROL+LEFT_SHIFT+A"])

        x.click("#saveLayoutBtn")
        self.assertEqual(page.evaluate(BUTTON), "Uploading...")
        received = pads.wait(PAD, "LAYOUT_DATA_END\n", timeout=15)
        self.assertEqual(received, expected_frame(page.evaluate(STORED)))
        self.assertIn('"value": "Kind regards, \\"åsa\\""'.encode(), received)
        pads.send(PAD, " LAYOUT_OK\r\n")
        page.wait_for(f"{BUTTON} === 'Uploaded!'", timeout=5, show=BUTTON)
        page.wait_for(f"{BUTTON} === 'Save to Macropad'", timeout=5, show=BUTTON)
        self.wait_status(page, "Connected", timeout=8)

        pads.send(PAD, f"LAUNCH_APP:{program}\r\n")
        self.assertEqual(self.wait_for_launch(), [program])

    def test_a_desktop_entry_is_listed_by_name_and_the_pad_starts_its_program(self):
        entry = os.path.join(self.folder, "marker.desktop")
        with open(entry, "w") as file:
            file.write(f"[Desktop Entry]\nType=Application\nName=Marker\nExec={RECORDER} --from-entry %f\n")
        app, pads, x = self.start_with_pad()
        page = app.page
        self.wait_status(page, "Connected")

        self.open_key(x, 0, "App")
        page.wait_for("document.querySelectorAll('#appList .app-list-item').length === 1")
        self.assertEqual(page.evaluate("document.querySelector('#appList .app-list-item').textContent"), "Marker")

        pads.send(PAD, f"LAUNCH_APP:{entry}\r\n")
        self.assertEqual(self.wait_for_launch(), [RECORDER, "--from-entry"])

    def test_a_save_shows_its_progress_and_the_pad_gets_the_exact_frame(self):
        app, pads, x = self.start_with_pad()
        page = app.page
        self.wait_status(page, "Connected")
        self.bind_print(x, 3, "progress")
        page.evaluate("""(() => {
            window.log = { texts: [], events: [] };
            const button = document.getElementById('saveLayoutBtn');
            new MutationObserver(() => window.log.texts.push(button.textContent))
                .observe(button, { childList: true, characterData: true, subtree: true });
            window.__BRENVIK__.listen('uploadProgress', (progress) => window.log.events.push([performance.now(), progress]));
            button.addEventListener('click', () => { window.log.clicked = performance.now(); });
        })()""")

        x.click("#saveLayoutBtn")
        received = pads.wait(PAD, "LAYOUT_DATA_END\n", timeout=15)
        self.assertEqual(received, expected_frame(page.evaluate(STORED)))
        page.wait_for("window.log.texts.includes('Uploading... 100%')", timeout=3, show="window.log.texts")
        pads.send(PAD, "LAYOUT_OK\n")
        page.wait_for(f"{BUTTON} === 'Uploaded!'", timeout=5, show=BUTTON)
        log = page.evaluate("({ ...window.log, done: performance.now() })")

        progress = [text for text in log["texts"] if "%" in text]
        percents = [int(text.split("... ")[1].split("%")[0]) for text in progress]
        self.assertGreaterEqual(len(set(percents)), 3, progress)
        self.assertEqual(percents, sorted(percents), progress)
        self.assertEqual(percents[-1], 100)
        self.assertRegex(progress[0], r"^Uploading\.\.\. \d+% · \d+ s left$")
        self.assertEqual(log["texts"][0], "Uploading...")
        self.assertEqual(log["texts"][-1], "Uploaded!")
        total = received.count(b"\n")
        self.assertTrue(all(event["total"] == total for _, event in log["events"]), log["events"][:3])
        # At most one event per 100 ms of the host's, which all fall between the click
        # and the answer.
        self.assertLessEqual(len(log["events"]), (log["done"] - log["clicked"]) / 100 + 1)
        page.wait_for(f"{BUTTON} === 'Save to Macropad'", timeout=5, show=BUTTON)

    def test_a_silent_pad_is_reported_and_the_layout_is_still_stored(self):
        app, pads, x = self.start_with_pad()
        page = app.page
        self.wait_status(page, "Connected")
        self.bind_print(x, 4, "kept")
        self.record_alerts(page)

        x.click("#saveLayoutBtn")
        pads.wait(PAD, "LAYOUT_DATA_END\n", timeout=15)
        time.sleep(5.5)  # the host waits 5 s for an answer that never comes
        x.keys("Return")  # dismisses the alert dialog
        self.assertEqual(page.evaluate("window.alerts"), ["Macropad did not confirm save."])
        page.wait_for(f"{BUTTON} === 'Save to Macropad'", timeout=5, show=BUTTON)

        page.reload()
        page.wait_for(f"{label_of(4)} === 'kept'")

    def test_closing_during_an_upload_exits_and_the_saved_layout_returns(self):
        shutil.copy(RECORDER, os.path.join(self.folder, "Notes.LNK"))
        app, pads, x = self.start_with_pad()
        page = app.page
        self.open_key(x, 0, "App")
        page.wait_for("document.querySelectorAll('#appList .app-list-item').length === 1")
        x.click("#appList .app-list-item")
        x.click("#saveLayoutBtn")
        pads.wait(PAD, "LAYOUT_DATA_START\n", timeout=10)
        started = time.monotonic()
        self.assertEqual(app.close_window(), 0)
        self.assertLess(time.monotonic() - started, 5)

        app, pads, _ = self.start_with_pad()
        self.assertEqual(app.page.evaluate(label_of(0)), "Notes")


if __name__ == "__main__":
    unittest.main()
