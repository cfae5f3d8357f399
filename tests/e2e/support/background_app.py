"""Whole-app tests of background mode: a private session bus for the status icon,
the settings file's switch, pads and programs started by the test (all ended at its
end), and the checks that only the background program is left."""

import os
import subprocess

from .app import BINARY, AppTestCase, free_port, program_environment
from .processes import process_tree, wait_until
from .session_bus import SessionBus
from .simulated_pad import SimulatedPads

PAD = "ttyACM0"
STATUS = "document.getElementById('statusText').textContent"


class BackgroundAppTestCase(AppTestCase):
    def setUp(self):
        super().setUp()
        self.bus = SessionBus()
        self.env = {"ZEZO_LAUNCH_RECORDS": self.records, "DBUS_SESSION_BUS_ADDRESS": self.bus.address}
        self.pads = []
        self.processes = []

    def tearDown(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        super().tearDown()
        for pads in self.pads:
            pads.close()
        self.bus.close()

    def background_mode(self, on=True):
        self.write_settings(runInBackground=on, startAtLogin=False)

    def notification_server(self):
        """A notification server on the test's bus; returns its output (one JSON line each)."""
        script = os.path.join(os.path.dirname(__file__), "notification_server.py")
        server = subprocess.Popen(["/usr/bin/python3", script, self.bus.address],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.processes.append(server)
        self.addCleanup(server.stdout.close)
        self.assertEqual(server.stdout.readline().strip(), "ready")
        return server.stdout

    def with_pad(self):
        pads = SimulatedPads([PAD])
        self.pads.append(pads)
        return pads

    def run_binary(self, *arguments, wrapper=(), log=None, extra_env=None):
        """Starts the binary without waiting for a window; its output goes to `log`."""
        with open(log or os.devnull, "wb") as output:
            process = subprocess.Popen([*wrapper, os.path.abspath(BINARY), *arguments],
                                       env=program_environment(self.display, self.home, free_port(),
                                                               {**self.env, **(extra_env or {})}),
                                       stdout=output, stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def status_item(self):
        return wait_until(lambda: self.bus.status_items(), what="the status icon")[0]

    def start_connected_in_background_mode(self):
        self.background_mode()
        pads = self.with_pad()
        app = self.start(self.env, wrapper=pads.wrapper)
        pads.connect()
        app.page.wait_for(f"{STATUS} === 'Connected'", timeout=10)
        return app, pads

    def assert_background_only(self, process):
        """Alive, no window mapped, and nothing of the web engine left."""
        self.assertIsNone(process.poll())
        wait_until(lambda: not self.display.viewable_windows(), what="no window mapped")
        wait_until(lambda: not process_tree(process.pid) or
                   all("WebKit" not in name and state != "Z" for _, name, state in process_tree(process.pid)),
                   what="the web engine's processes to end")
