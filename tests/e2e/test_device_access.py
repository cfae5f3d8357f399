"""Why a present pad does not connect, as the page tells it: a user who may not open
the pad's node, and a port held by another program. The cause is fixed while the
program runs, and the pad connects without a restart."""

import grp
import json
import os
import pwd
import shutil
import subprocess
import tempfile
import time
import unittest

from support.app import BINARY, AppTestCase, RunningApp, copy_program
from support.simulated_pad import SimulatedPads

SHIM = os.environ.get("ZEZO_PTY_MODEM_SHIM", "build/default/host/tests/libpty_modem_shim.so")
PAD = "ttyACM0"
PORT = f"/dev/{PAD}"
STATUS = "document.getElementById('statusText').textContent"
NOTICE = "document.getElementById('deviceNotice')"
NOTICE_TEXT = f"({NOTICE}.hidden ? '' : {NOTICE}.textContent)"
ASK_PROBLEM = "window.__BRENVIK__.invoke('get_device_problem')"
# One listener rest (2.5 s) and one poll (1.5 s) after a change, with room to spare.
CHANGE_SEEN = 15


def reachable_copies(*paths):
    """Copies of the files in a folder anyone may enter: a build tree under a private
    home (a CI checkout in /root) is closed to other users."""
    folder = tempfile.mkdtemp(prefix="zezo-e2e-bin-")
    os.chmod(folder, 0o755)
    return folder, [copy_program(folder) if path == BINARY else shutil.copy2(path, folder) for path in paths]


class UnprivilegedUser:
    """A throw-away login-less user with a group of its own, removed on close."""

    def __init__(self):
        self.name = f"zezo-e2e-{os.getpid()}"
        subprocess.run(["useradd", "--system", "--user-group", "--no-create-home",
                        "--shell", "/usr/sbin/nologin", self.name], check=True)
        entry = pwd.getpwnam(self.name)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid

    def run_as(self):
        """A command prefix that runs the rest as this user, not in dialout, dying with its parent."""
        return ["/usr/bin/setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--init-groups",
                "--pdeathsig=KILL", "--"]

    def processes(self):
        """Ids of the processes running as this user."""
        found = []
        for entry in os.listdir("/proc"):
            try:
                if entry.isdigit() and os.stat(f"/proc/{entry}").st_uid == self.uid:
                    found.append(int(entry))
            except FileNotFoundError:
                pass
        return found

    def close(self):
        # The program dies with its parent (the pads' tool); give it the moment it takes.
        deadline = time.monotonic() + 10
        while self.processes() and time.monotonic() < deadline:
            time.sleep(0.05)
        subprocess.run(["userdel", self.name], check=True)


class DeviceAccessTest(AppTestCase):
    def setUp(self):
        super().setUp()
        self.pads = None

    def tearDown(self):
        super().tearDown()
        if self.pads:
            self.pads.close()

    def wait_notice(self, page, *parts):
        condition = " && ".join(f"{NOTICE_TEXT}.includes({json.dumps(part)})" for part in parts)
        page.wait_for(condition, timeout=CHANGE_SEEN, show=NOTICE_TEXT)

    def wait_connected(self, page):
        page.wait_for(f"{STATUS} === 'Connected' && {NOTICE}.hidden", timeout=CHANGE_SEEN,
                      show=f"{STATUS} + ' | ' + {NOTICE_TEXT}")

    def test_a_user_who_may_not_open_the_pad_is_told_the_group_and_connects_once_allowed(self):
        user = UnprivilegedUser()
        self.addCleanup(user.close)
        self.assertNotIn(user.name, grp.getgrnam("dialout").gr_mem)
        shutil.chown(self.home, user.uid, user.gid)
        for folder, subfolders, files in os.walk(self.home):
            for name in subfolders + files:
                shutil.chown(os.path.join(folder, name), user.uid, user.gid)

        folder, (binary, shim) = reachable_copies(BINARY, SHIM)
        self.addCleanup(shutil.rmtree, folder)
        self.pads = SimulatedPads([f"{PAD}:group=dialout:mode=660"])
        app = RunningApp(self.display, self.home, binary=binary,
                         wrapper=self.pads.wrapper + user.run_as() + ["/usr/bin/env", f"LD_PRELOAD={shim}"])
        self.apps.append(app)
        self.pads.connect()
        page = app.page

        self.wait_notice(page, f"Brenvik Zezo may not open {PORT}.", '"dialout"', "log in again")
        self.assertEqual(page.evaluate(STATUS), "Disconnected")
        problem = page.evaluate(ASK_PROBLEM)
        self.assertEqual((problem["port"], problem["kind"]), (PORT, "permission"))
        self.assertNotIn("holder", problem)

        # What uaccess does for the user at the seat: the node becomes theirs to open.
        device = self.pads.device(PAD)
        self.assertEqual(grp.getgrgid(os.stat(device).st_gid).gr_name, "dialout")
        os.chown(device, user.uid, -1)
        self.wait_connected(page)
        self.assertIsNone(page.evaluate(ASK_PROBLEM))
        self.assertIsNone(app.process.poll(), "the program was not restarted")

    def test_a_port_held_by_another_program_names_it_and_connects_once_it_closes(self):
        self.pads = SimulatedPads([f"{PAD}:held"])
        app = self.start(wrapper=self.pads.wrapper)
        self.pads.connect()
        page = app.page
        holder = self.pads.holder(PAD)

        self.wait_notice(page, f"{PORT} is in use by serial-monitor-stand-in (process {holder}).")
        self.assertEqual(page.evaluate(STATUS), "Disconnected")
        problem = page.evaluate(ASK_PROBLEM)
        self.assertEqual(problem["kind"], "busy")
        self.assertEqual(problem["holder"], {"pid": holder, "name": "serial-monitor-stand-in"})

        self.pads.release(PAD)
        self.wait_connected(page)
        self.assertEqual(page.evaluate("window.__BRENVIK__.invoke('get_connection_status')"), PORT)


if __name__ == "__main__":
    unittest.main()
