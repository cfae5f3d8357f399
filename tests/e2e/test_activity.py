"""The activity, the real program beside a simulated pad: each LAUNCH_APP: line is in
the activity with how it went and the key it is bound to, the key's tile is lit and
a failure shows the window's notice; in background mode a failed launch gives a
desktop notification and the window opened again shows it; `activity --json
--follow` prints events as they come; another user gets none of them."""

import json
import os
import pwd
import select
import shutil
import subprocess
import time
import unittest

from support.app import BINARY, free_port, program_environment
from support.background_app import BackgroundAppTestCase
from support.inspector import PageInspector
from support.pad_app import PAD, PadAppTestCase
from support.processes import wait_until

RECORDER = os.environ.get("LAUNCH_RECORDER", "")
STATUS = "document.getElementById('statusText').textContent"
ACTIVITY = "window.__BRENVIK__.invoke('get_activity')"


def empty_layout():
    return {str(layer): {str(key): {"type": "empty", "value": "", "appName": ""} for key in range(9)}
            for layer in range(9)}


class ActivityCases:
    """The bound programs of the cases, in a home's shortcuts folder, and the layout the
    pad last confirmed from this computer (its newest backup) binding them."""

    def __init__(self, home, folder):
        self.started = os.path.join(folder, "Notes Tool")
        shutil.copy(RECORDER, self.started)
        self.missing = os.path.join(folder, "Moved Away")
        self.not_executable = os.path.join(folder, "Not Executable")
        shutil.copy(RECORDER, self.not_executable)
        os.chmod(self.not_executable, 0o644)
        self.entry = os.path.join(folder, "gone.desktop")
        with open(self.entry, "w", encoding="utf-8") as file:
            file.write(f"[Desktop Entry]\nType=Application\nName=Gone\nExec={folder}/removed-program --x\n")
        self.unbound = os.path.join(folder, "Unbound Tool")
        shutil.copy(RECORDER, self.unbound)

        self.layout = empty_layout()
        for key, (path, name) in enumerate([(self.started, "Notes"), (self.missing, "Moved"),
                                            (self.not_executable, "Plain"), (self.entry, "Gone")]):
            self.layout["0"][str(key)] = {"type": "app", "value": path, "appName": name}
        self.layout["3"]["8"] = {"type": "app", "value": self.started, "appName": "Notes again"}
        backups = os.path.join(home, ".local", "share", "com.brenvik.zezo", "backups")
        os.makedirs(backups, exist_ok=True)
        with open(os.path.join(backups, "layout-2026-12-01T10-00-00.000Z.json"), "w", encoding="utf-8") as file:
            json.dump(self.layout, file)


class ActivityTest(PadAppTestCase):
    def watch_page(self, page):
        """Notes each activity event as the page hears it, each tile that lights and the notice."""
        page.evaluate("""(() => {
            window.log = { events: [], lit: [], notices: [] };
            window.__BRENVIK__.listen('activity', (event) => window.log.events.push(event));
            new MutationObserver((changes) => {
                for (const change of changes)
                    if (change.target.classList?.contains('key-pressed')) window.log.lit.push(change.target.dataset.key);
            }).observe(document.getElementById('keyGrid'), { attributes: true, subtree: true, attributeFilter: ['class'] });
            const notice = document.getElementById('launchNotice');
            new MutationObserver(() => { if (!notice.hidden) window.log.notices.push(notice.textContent.trim()); })
                .observe(notice, { attributes: true, childList: true, subtree: true, characterData: true });
        })()""")

    def test_each_launch_line_is_in_the_activity_with_its_outcome_key_tile_and_notice(self):
        cases = ActivityCases(self.home, self.folder)
        app, pads, _ = self.start_with_pad()
        page = app.page
        # The page's stored layout is the one the pad confirmed: the tiles show it.
        page.evaluate(f"localStorage.setItem('brenvik_sync_layout', {json.dumps(json.dumps(cases.layout))})")
        page.reload()
        page.wait_for(f"{STATUS} === 'Connected'", timeout=10, show=STATUS)
        self.watch_page(page)

        expected = [
            (cases.started, "started", "ok", {"layer": 0, "key": 0, "name": "Notes"}),
            (cases.missing, "notFound", "failed", {"layer": 0, "key": 1, "name": "Moved"}),
            (cases.not_executable, "notAllowed", "failed", {"layer": 0, "key": 2, "name": "Plain"}),
            (cases.entry, "notFound", "failed", {"layer": 0, "key": 3, "name": "Gone"}),
            (cases.unbound, "started", "ok", None),
        ]
        for index, (path, result, outcome, key) in enumerate(expected):
            sent_at = time.time() * 1000
            pads.send(PAD, f"LAUNCH_APP:{path}\r\n")
            page.wait_for(f"window.log.events.length === {index + 1}", timeout=5, show="window.log.events")
            event = page.evaluate(f"window.log.events[{index}]")
            self.assertEqual((event["kind"], event["path"], event["result"], event["outcome"], event["key"]),
                             ("launch", path, result, outcome, key))
            # Told by the host within a second of the line, by its own clock.
            self.assertLess(event["time"] - sent_at, 1000, event)
            if result == "started":
                self.assertGreater(event["pid"], 0)
            else:
                self.assertIsNone(event["pid"])
                self.assertTrue(event["detail"], event)
        self.assertIn("removed-program", page.evaluate("window.log.events[3].detail"))
        self.assertEqual(len(self.launched()), 2, "the two programs that exist ran")

        log = page.evaluate("window.log")
        self.assertEqual(list(dict.fromkeys(log["lit"])), ["0", "1", "2", "3"],
                         "each bound key's tile lit, the unbound none")
        self.assertGreaterEqual(len(log["notices"]), 3, log["notices"])
        self.assertIn(f"Key 1, layer 0 started nothing: {cases.missing} not found", log["notices"][0])

        listed = page.evaluate(ACTIVITY)
        self.assertEqual([e["kind"] for e in listed], ["connected"] + ["launch"] * 5)
        self.assertEqual(listed[0]["port"], f"/dev/{PAD}")


class BackgroundActivityTest(BackgroundAppTestCase):
    def script_command(self, *arguments, user=None):
        env = program_environment(self.display, self.home, free_port(), self.env)
        preexec = None
        if user is not None:
            def preexec():
                os.setgroups([])
                os.setgid(user.pw_gid)
                os.setuid(user.pw_uid)
        return subprocess.Popen([os.path.abspath(BINARY), *arguments], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, preexec_fn=preexec)

    def test_a_failed_launch_in_the_background_is_notified_and_shown_when_the_window_opens(self):
        cases = ActivityCases(self.home, self.folder)
        notifications = self.notification_server()
        app, pads = self.start_connected_in_background_mode()
        app.page.close()
        self.display.close_window(app.window)
        self.assert_background_only(app.process)
        item = self.status_item()

        self.assertTrue(pads.send(PAD, f"LAUNCH_APP:{cases.missing}\n"))
        self.assertTrue(select.select([notifications], [], [], 10)[0], "no notification")
        notification = json.loads(notifications.readline())
        self.assertEqual(notification["summary"], "A key of the pad started nothing.")
        self.assertEqual(notification["body"],
                         f"Key 1, layer 0 (Moved): {cases.missing} not found (No such file or directory).")

        # The switch turned off: the next failure is kept, not notified.
        self.write_settings(runInBackground=True, startAtLogin=False, notifyFailedLaunches=False)
        self.assertTrue(pads.send(PAD, f"LAUNCH_APP:{cases.not_executable}\n"))
        self.assertFalse(select.select([notifications], [], [], 2)[0], "notified although turned off")

        self.bus.click(item, "Open Brenvik Zezo")
        window = wait_until(lambda: self.display.find_window("Brenvik Zezo"), timeout=15, what="the window")
        self.assertIsNotNone(window)
        page = PageInspector(app.port)
        page.wait_for("location.protocol === 'app:' && document.readyState === 'complete'")
        launches = [e for e in page.evaluate(ACTIVITY) if e["kind"] == "launch"]
        self.assertEqual([(e["path"], e["result"]) for e in launches],
                         [(cases.missing, "notFound"), (cases.not_executable, "notAllowed")])
        page.close()

    def test_activity_follows_as_json_and_another_user_is_refused(self):
        pads = self.with_pad()
        process = self.run_binary("--background", wrapper=pads.wrapper)
        pads.connect()
        item = self.status_item()
        wait_until(lambda: self.bus.item_property(item, "ToolTip")[3] == "Connected", what="the connection")

        follow = self.script_command("activity", "--json", "--follow")
        self.addCleanup(follow.stderr.close)
        self.addCleanup(follow.stdout.close)
        self.addCleanup(lambda: follow.kill() if follow.poll() is None else None)
        self.assertTrue(select.select([follow.stdout], [], [], 10)[0], "the events so far")
        self.assertEqual(json.loads(follow.stdout.readline())["kind"], "connected")

        self.assertTrue(pads.send(PAD, f"LAUNCH_APP:{RECORDER}\n"))
        self.assertTrue(select.select([follow.stdout], [], [], 5)[0], "the launch as it happens")
        event = json.loads(follow.stdout.readline())
        self.assertEqual((event["kind"], event["path"], event["result"]), ("launch", RECORDER, "started"))
        self.assertTrue(pads.send(PAD, "hello from the pad\n"))
        self.assertTrue(select.select([follow.stdout], [], [], 5)[0], "the ignored line")
        self.assertEqual(json.loads(follow.stdout.readline())["first"], "hello from the pad")

        listing = self.script_command("activity")
        output, _ = listing.communicate(timeout=30)
        self.assertEqual(listing.returncode, 0)
        lines = output.decode().splitlines()
        self.assertEqual(len(lines), 3, lines)
        self.assertIn(f"ok       {RECORDER} started (process ", lines[1])

        # Another user on the same machine, let as far as the socket.
        runtime = os.path.join(self.home, "run")
        os.chmod(self.home, 0o711)
        os.chmod(runtime, 0o711)
        os.chmod(os.path.join(runtime, "com.brenvik.zezo.socket"), 0o666)
        stranger = self.script_command("activity", "--json", user=pwd.getpwnam("nobody"))
        output, errors = stranger.communicate(timeout=30)
        self.assertEqual(stranger.returncode, 2, errors)
        self.assertEqual(json.loads(output)["events"], None)
        follow.kill()
        follow.wait()
        self.bus.click(item, "Quit")
        self.assertEqual(process.wait(5), 0)

    def test_activity_without_a_running_instance_says_so_and_exits_2(self):
        for arguments, shown in ((["activity"], "stderr"), (["activity", "--follow", "--json"], "stdout")):
            command = self.script_command(*arguments)
            output, errors = command.communicate(timeout=30)
            self.assertEqual(command.returncode, 2, arguments)
            text = (output if shown == "stdout" else errors).decode()
            self.assertIn("Brenvik Zezo is not running", text, arguments)


if __name__ == "__main__":
    unittest.main()
