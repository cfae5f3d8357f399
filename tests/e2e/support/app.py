"""Starts the real program binary under a private X display, with its own home."""

import json
import glob
import os
import resource
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

from .inspector import PageInspector
from .xserver import VirtualDisplay

TITLE = "Brenvik Zezo"
BINARY = os.environ.get("BRENVIK_ZEZO_BINARY", "build/default/host/brenvik-zezo")
# What the program becomes (exec) to open the window and in the background,
# installed beside it.
WINDOW_PROGRAM_NAME = "brenvik-zezo-window"
SIBLING_NAMES = (WINDOW_PROGRAM_NAME, "brenvik-zezo-background")


def copy_program(destination):
    """Copies the program to `destination` (a folder, or a path naming it anew) with
    the programs it becomes beside it, as an install puts them; the copy's path."""
    copy = shutil.copy2(BINARY, destination)
    for name in SIBLING_NAMES:
        shutil.copy2(os.path.join(os.path.dirname(BINARY), name), os.path.dirname(copy))
    return copy


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def program_environment(display, home, inspector_port, extra_env=None):
    """The program's environment: its own home, display, runtime folder (so that
    its single-instance claim is the test's own) and inspector port."""
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(os.environ)
    env.update({
        "DISPLAY": display.name,
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": runtime,
        "APPDATA": os.path.join(home, "AppData", "Roaming"),
        "WEBKIT_INSPECTOR_HTTP_SERVER": f"127.0.0.1:{inspector_port}",
        "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
    })
    env.update(extra_env or {})
    return env


def allow_core_dumps():
    """In the started program: a crash leaves a core in its working folder (the home),
    so that the test's error can say where it crashed; rare crashes seldom come back
    on demand."""
    resource.setrlimit(resource.RLIMIT_CORE, (resource.getrlimit(resource.RLIMIT_CORE)[1],) * 2)


def crash_report(binary, folder):
    """Every thread's backtrace from the cores in folder, or nothing."""
    # A window that crashed was the window program's, which the program became.
    window_program = os.path.join(os.path.dirname(binary), WINDOW_PROGRAM_NAME)
    if os.path.exists(window_program):
        binary = window_program
    reports = []
    for core in glob.glob(os.path.join(folder, "core*")):
        try:
            trace = subprocess.run(["gdb", "-batch", "-nx", "-ex", "thread apply all bt", binary, core],
                                   capture_output=True, text=True, timeout=300).stdout
        except (OSError, subprocess.TimeoutExpired) as error:
            trace = f"no backtrace: {error}"
        reports.append(f"{core}:\n{trace}")
    return "\n".join(reports)


OWN_PAGE_LOADED = "location.protocol === 'app:' && document.readyState === 'complete'"


class RunningApp:
    """binary, title and loaded let benchmarks start another web-view program the same way."""

    def __init__(self, display, home, extra_env=None, wrapper=(), binary=BINARY, title=TITLE, loaded=OWN_PAGE_LOADED):
        self.display = display
        self.title = title
        self.binary = os.path.abspath(binary)
        self.home = home
        self.port = free_port()
        self.log_path = os.path.join(home, f"program-{self.port}.log")
        with open(self.log_path, "wb") as log:
            self.started_at = time.time()  # wall clock, comparable with the page's timeOrigin
            self.process = subprocess.Popen([*wrapper, self.binary],
                                            env=program_environment(display, home, self.port, extra_env),
                                            cwd=home, preexec_fn=allow_core_dumps,
                                            stdout=log, stderr=subprocess.STDOUT)
        self.window = self._wait_for_window()
        self.page = PageInspector(self.port)
        self.page.wait_for(loaded)

    def _wait_for_window(self, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"the program ended early with {self.process.returncode}: {self.output()}"
                                   f"{crash_report(self.binary, self.home)}")
            window = self.display.find_window(self.title)
            if window is not None:
                return window
            time.sleep(0.05)
        raise TimeoutError("the window never appeared")

    def output(self):
        with open(self.log_path, "rb") as log:
            return log.read().decode(errors="replace")

    def close_window(self, timeout=10):
        """Closes the window as the user would; returns the exit code."""
        self.page.close()
        self.display.close_window(self.window)
        return self.process.wait(timeout)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class AppTestCase(unittest.TestCase):
    """One Xvfb display per test class; a fresh home folder per test, and every
    program started by the test killed at its end."""

    @classmethod
    def setUpClass(cls):
        cls.display = VirtualDisplay()

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="zezo-e2e-")
        self.apps = []
        # Programs started by the app record themselves here (see launch_recorder),
        # and the app's shortcuts folder lies under the home's APPDATA.
        self.records = os.path.join(self.home, "records")
        os.makedirs(self.records)
        self.folder = os.path.join(self.home, "AppData", "Roaming", "tolvane", "shortcuts")
        os.makedirs(self.folder)

    def tearDown(self):
        for app in self.apps:
            app.kill()
        shutil.rmtree(self.home, ignore_errors=True)

    def settings_file(self):
        return os.path.join(self.home, ".config", "com.brenvik.zezo", "settings.json")

    def write_settings(self, **settings):
        """The settings file the next start reads, holding just these."""
        os.makedirs(os.path.dirname(self.settings_file()), exist_ok=True)
        with open(self.settings_file(), "w", encoding="utf-8") as file:
            json.dump(settings, file)

    def start(self, extra_env=None, wrapper=()):
        env = {"ZEZO_LAUNCH_RECORDS": self.records, **(extra_env or {})}
        app = RunningApp(self.display, self.home, env, wrapper)
        self.apps.append(app)
        return app

    def launched(self):
        """The records of the programs started so far."""
        return [r for r in os.listdir(self.records) if not r.endswith(".partial")]

    def wait_for_launch(self, timeout=10):
        """The arguments (argv[0] on) of the first program started."""
        deadline = time.monotonic() + timeout
        while not self.launched():
            self.assertLess(time.monotonic(), deadline, "no program was started")
            time.sleep(0.05)
        with open(os.path.join(self.records, self.launched()[0]), "rb") as record:
            return [item.decode() for item in record.read().split(b"\0")[2:-1]]
