"""A LAUNCH_APP line from a pad starts a program while only the background program
runs. The pad is a pseudo-terminal mapped onto a COM port of the prefix (with the
modem-line shim preloaded into Wine), and described in the registry as SetupAPI
lists a USB serial device, which Wine otherwise does not."""

import os
import time
import tty
import unittest

from wine_desktop import BACKGROUND_PROGRAM, PREFIX, WineDesktopTestCase, wait_for

LAUNCH_RECORDER = os.environ["ZEZO_LAUNCH_RECORDER"]
MODEM_SHIM = os.environ["ZEZO_PTY_MODEM_SHIM"]
PORTS_CLASS = "{4d36e978-e325-11ce-bfc1-08002be10318}"
COM_PORT_INTERFACE = "{86e0d1e0-8089-11d0-9ce4-08003e301f73}"
CONTROL = r"HKLM\System\CurrentControlSet"


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class SimulatedPad:
    """A pad of vendor 239A on a COM port of the prefix; the test writes its lines."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.master, self.slave = os.openpty()
        tty.setraw(self.master)
        tty.setraw(self.slave)
        slave_path = os.ttyname(self.slave)
        self.port = "COM%d" % (10 + int(slave_path.rsplit("/", 1)[1]) % 240)
        reg = ["wine", "reg", "add"]
        desktop.run(reg + [r"HKLM\Software\Wine\Ports", "/v", self.port, "/t", "REG_SZ", "/d", slave_path, "/f"])
        link = os.path.join(PREFIX, "dosdevices", self.port.lower())
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(slave_path, link)
        instance = r"USB\VID_239A&PID_8107\ZEZOTEST"
        self.device = rf"{CONTROL}\Enum\{instance}"
        self.interface = rf"{CONTROL}\Control\DeviceClasses\{COM_PORT_INTERFACE}"
        interface_key = rf"{self.interface}\##?#USB#VID_239A&PID_8107#ZEZOTEST#{COM_PORT_INTERFACE}"
        desktop.run(reg + [self.device, "/v", "ClassGUID", "/t", "REG_SZ", "/d", PORTS_CLASS, "/f"])
        desktop.run(reg + [self.device, "/v", "HardwareID", "/t", "REG_MULTI_SZ", "/d", r"USB\VID_239A&PID_8107",
                           "/f"])
        desktop.run(reg + [self.device + r"\Device Parameters", "/v", "PortName", "/t", "REG_SZ", "/d", self.port,
                           "/f"])
        desktop.run(reg + [interface_key, "/v", "DeviceInstance", "/t", "REG_SZ", "/d", instance, "/f"])
        desktop.run(reg + [interface_key + r"\#\Control", "/v", "Linked", "/t", "REG_DWORD", "/d", "1", "/f"])

    def send(self, line):
        os.write(self.master, line.encode() + b"\n")

    def close(self):
        for key in (self.device, self.interface):
            self.desktop.run(["wine", "reg", "delete", key, "/f"], check=False)
        os.close(self.master)
        os.close(self.slave)


class LaunchInTheBackground(WineDesktopTestCase):
    def setUp(self):
        super().setUp()
        self.pad = SimulatedPad(self.desktop)
        self.record = os.path.join(PREFIX, "launch-record")
        if os.path.exists(self.record):
            os.remove(self.record)

    def tearDown(self):
        self.pad.close()
        super().tearDown()

    def test_a_launch_line_starts_the_program(self):
        self.desktop.env["LD_PRELOAD"] = MODEM_SHIM
        self.desktop.env["ZEZO_LAUNCH_RECORD"] = windows_path(self.record)
        self.desktop.start(BACKGROUND_PROGRAM)
        wait_for(self.desktop.tray, what="the icon")
        # The listener finds the pad within its rest pause; until then the line is unread.
        time.sleep(4)
        self.pad.send("LAUNCH_APP:" + windows_path(LAUNCH_RECORDER))
        wait_for(lambda: os.path.exists(self.record), what="the launched program's record")
        with open(self.record, "rb") as file:
            items = file.read().split(b"\0")
        self.assertEqual(items[1].decode(), windows_path(LAUNCH_RECORDER))


if __name__ == "__main__":
    unittest.main()
