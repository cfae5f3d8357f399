"""The Windows programs under Wine on a private X display.

A Wine prefix of the build's own for these tests (ZEZO_WINE_DESKTOP_PREFIX), whose
server runs with the display set (a server started without one cannot make windows
later), and Wine's services started by wineboot (explorer, which shows the
notification area as the "Wine System Tray" window). Processes are found in /proc
by their program's name and the prefix in their environment, so that other Wine
users of the machine do not count.
"""

import glob
import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from support.xserver import VirtualDisplay  # noqa: E402

WINDOW_PROGRAM = os.environ["ZEZO_WINDOW_PROGRAM"]
BACKGROUND_PROGRAM = os.environ["ZEZO_BACKGROUND_PROGRAM"]
PREFIX = os.environ["ZEZO_WINE_DESKTOP_PREFIX"]
TRAY_TITLE = "Wine System Tray"
PRODUCT = "Brenvik Zezo"


def wait_for(condition, timeout=30, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


class WineDesktop:
    """A private display and this prefix's Wine server on it; close() ends both."""

    def __init__(self):
        self.display = VirtualDisplay(1024, 768)
        self.started = []
        self.env = dict(os.environ, WINEPREFIX=PREFIX, WINEDEBUG="-all", DISPLAY=self.display.name,
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.run(["wineserver", "-k"], check=False)  # left by a run cut off
        if not os.path.exists(os.path.join(PREFIX, "system.reg")):
            self.run(["wineboot", "-i"])
            self.run(["wine", "reg", "add", r"HKCU\Software\Wine", "/v", "Version", "/t", "REG_SZ", "/d", "win10", "/f"])
        self.reset()
        self.log_in()

    def log_in(self):
        """A new session: a new server, and wineboot, which also runs the Run key's entries."""
        self.run(["wineserver", "-k"], check=False)
        self.run(["wineserver", "-p"])
        self.run(["wineboot"])

    def close(self):
        self.run(["wineserver", "-k"], check=False)
        for program in self.started:
            program.wait(30)
        self.display.close()

    def run(self, command, check=True):
        return subprocess.run(command, env=self.env, check=check, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def start(self, program, *arguments):
        started = subprocess.Popen(["wine", program, *arguments], env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started.append(started)
        return started

    # The user's state in the prefix.

    def roaming_folder(self):
        folders = [f for f in glob.glob(os.path.join(PREFIX, "drive_c", "users", "*", "AppData", "Roaming"))
                   if "/Public/" not in f]
        return folders[0]

    def write_settings(self, **settings):
        folder = os.path.join(self.roaming_folder(), "com.brenvik.zezo")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "settings.json"), "w") as file:
            json.dump(settings, file)

    def reset(self):
        """No settings file and no login entry: as a new user."""
        path = os.path.join(self.roaming_folder(), "com.brenvik.zezo", "settings.json")
        if os.path.exists(path):
            os.remove(path)
        self.run(["wine", "reg", "delete", r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run", "/v", PRODUCT,
                  "/f"], check=False)

    def login_entry(self):
        """The Run key's value for the program, or None."""
        output = subprocess.run(
            ["wine", "reg", "query", r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run", "/v", PRODUCT],
            env=self.env, stdin=subprocess.DEVNULL, capture_output=True, text=True, errors="replace").stdout
        for line in output.splitlines():
            if line.strip().startswith(PRODUCT):
                return line.split("REG_SZ", 1)[1].strip()
        return None

    # Processes and windows.

    def processes(self, program):
        """Process ids running `program` (a path of the build) in this prefix."""
        name = os.path.basename(program).lower()
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as file:
                    first = file.read().split(b"\0", 1)[0].decode("utf-8", "replace").lower()
                with open(f"/proc/{pid}/environ", "rb") as file:
                    environment = file.read().split(b"\0")
            except OSError:
                continue
            if first.replace("\\", "/").endswith("/" + name) and f"WINEPREFIX={PREFIX}".encode() in environment:
                found.append(int(pid))
        return found

    def window(self, title):
        return self.display.find_window(title)

    def wait_for_window(self, title, timeout=30):
        return wait_for(lambda: self.window(title), timeout, f'the window "{title}"')

    def tray(self):
        """The notification area's window while it shows an icon, else None."""
        return self.window(TRAY_TITLE)

    def click(self, window, button, at=(0.5, 0.5)):
        x, y, width, height = self.display.geometry(window)
        self.xdotool("mousemove", str(int(x + width * at[0])), str(int(y + height * at[1])), "click", str(button))

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], env=self.env, check=True, stdout=subprocess.DEVNULL)

    def click_icon(self, button):
        """Clicks the first icon of the notification area, a square at its left end."""
        tray = self.tray()
        _, _, width, height = self.display.geometry(tray)
        self.click(tray, button, at=(height / 2 / width, 0.5))

    def open_icon_menu(self):
        """Right-clicks the icon; returns the menu that appears."""
        before = set(self.display.viewable_windows())
        self.click_icon(3)
        new = wait_for(lambda: set(self.display.viewable_windows()) - before, what="the menu")
        return self.display.x.create_resource_object("window", new.pop())

    def dismiss_engine_message(self):
        """Waits for the window program's message that the web engine is missing and closes it."""
        message = self.wait_for_window(PRODUCT)
        self.display.close_window(message)
        wait_for(lambda: not self.window(PRODUCT), what="the message to close")


class WineDesktopTestCase(unittest.TestCase):
    """A test with a Wine desktop of its own, closed after it."""

    def setUp(self):
        self.desktop = WineDesktop()

    def tearDown(self):
        self.desktop.close()
