"""Starts the real program binary under a private X display, with its own home."""

import os
import socket
import subprocess
import time

from .inspector import PageInspector

TITLE = "Brenvik Zezo"
BINARY = os.environ.get("BRENVIK_ZEZO_BINARY", "build/default/host/brenvik-zezo")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class RunningApp:
    def __init__(self, display, home, extra_env=None, wrapper=()):
        self.display = display
        self.port = free_port()
        env = dict(os.environ)
        env.update({
            "DISPLAY": display.name,
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "APPDATA": os.path.join(home, "AppData", "Roaming"),
            "WEBKIT_INSPECTOR_HTTP_SERVER": f"127.0.0.1:{self.port}",
            "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
        })
        env.update(extra_env or {})
        self.log_path = os.path.join(home, f"program-{self.port}.log")
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen([*wrapper, os.path.abspath(BINARY)], env=env,
                                            stdout=log, stderr=subprocess.STDOUT)
        self.window = self._wait_for_window()
        self.page = PageInspector(self.port)
        self.page.wait_for("location.protocol === 'app:' && document.readyState === 'complete'")

    def _wait_for_window(self, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"the program ended early with {self.process.returncode}: {self.output()}")
            window = self.display.find_window(TITLE)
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
