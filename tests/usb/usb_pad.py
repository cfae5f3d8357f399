"""The pad on a real USB stack, inside the test's virtual machine: a configfs gadget
with one ACM function on dummy_hcd, so that the kernel's cdc_acm makes the host's
/dev/ttyACM* while the pad's program reads and writes /dev/ttyGS0; and usbmon's
record of what the host asked of the device."""

import glob
import os
import re
import subprocess
import threading
import time
import tty

CONFIGFS = "/sys/kernel/config"
GADGET = f"{CONFIGFS}/usb_gadget/pad"
USBMON = "/sys/kernel/debug/usb/usbmon/0u"


def wait_for(condition, timeout=20.0, what="a condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def write(path, text):
    with open(path, "w") as file:
        file.write(text)


def load_modules():
    subprocess.run(["modprobe", "-a", "dummy_hcd", "libcomposite", "usb_f_acm", "cdc_acm", "usbmon"], check=True)
    if not os.path.ismount(CONFIGFS):
        subprocess.run(["mount", "-t", "configfs", "configfs", CONFIGFS], check=True)


class Gadget:
    """One USB device with an ACM function; plugging binds it to the dummy UDC."""

    def __init__(self, vendor=0x239A, product=0x80F4):
        os.makedirs(f"{GADGET}/strings/0x409", exist_ok=True)
        write(f"{GADGET}/idProduct", f"0x{product:04x}")
        write(f"{GADGET}/strings/0x409/manufacturer", "Brenvik test")
        write(f"{GADGET}/strings/0x409/product", "Macropad")
        write(f"{GADGET}/strings/0x409/serialnumber", "usb-suite")
        os.makedirs(f"{GADGET}/functions/acm.pad", exist_ok=True)
        os.makedirs(f"{GADGET}/configs/c.1/strings/0x409", exist_ok=True)
        write(f"{GADGET}/configs/c.1/strings/0x409/configuration", "ACM")
        if not os.path.exists(f"{GADGET}/configs/c.1/acm.pad"):
            os.symlink(f"{GADGET}/functions/acm.pad", f"{GADGET}/configs/c.1/acm.pad")
        self.vendor = vendor

    def plug(self, vendor=None):
        """Plugs the device in (as `vendor`), and waits for the host's node."""
        if vendor is not None:
            self.vendor = vendor
        write(f"{GADGET}/idVendor", f"0x{self.vendor:04x}")
        write(f"{GADGET}/UDC", os.listdir("/sys/class/udc")[0])
        return wait_for(host_nodes, what="the host's /dev/ttyACM node")[-1]

    def unplug(self):
        write(f"{GADGET}/UDC", "\n")
        wait_for(lambda: not host_nodes(), what="the host's node to go")


def host_nodes():
    return sorted(glob.glob("/dev/ttyACM*"))


class PadProgram:
    """The pad's firmware on /dev/ttyGS0: records what the host sends, answers the
    end of an upload frame with LAYOUT_OK, and sends lines when asked."""

    def __init__(self):
        self.received = bytearray()
        self.lock = threading.Lock()
        self.fd = self._open()
        threading.Thread(target=self._serve, daemon=True).start()

    @staticmethod
    def _open():
        fd = os.open("/dev/ttyGS0", os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)  # no echo, no line discipline: the bytes as they came
        return fd

    def _serve(self):
        while True:
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                # An unplug hangs the gadget's tty up for good: open it afresh.
                time.sleep(0.05)
                with self.lock:
                    os.close(self.fd)
                    self.fd = self._open()
                continue
            with self.lock:
                self.received += chunk
                frame_ended = self.received.endswith(b"LAYOUT_DATA_END\n")
            if frame_ended:
                os.write(self.fd, b"LAYOUT_OK\n")

    def take(self):
        """What the host sent since the last take."""
        with self.lock:
            taken = bytes(self.received)
            self.received.clear()
            return taken

    def wait_received(self, count, timeout=30.0):
        wait_for(lambda: len(self.received) >= count, timeout, f"{count} bytes at the pad")

    def send(self, data):
        """Sends `data`, once the tty is open again after a replug."""
        def sent():
            with self.lock:
                try:
                    return os.write(self.fd, data) == len(data)
                except OSError:
                    return False
        wait_for(sent, what="the pad's tty to take the bytes")


class UsbMonitor:
    """usbmon's text record of every bus: the host's SET_CONTROL_LINE_STATE requests
    (DTR is bit 0 of wValue, RTS bit 1) and its bulk OUT transfers, with times."""

    CONTROL = re.compile(r"^\S+ (\d+) S Co:\d+:\d+:0 s 21 22 ([0-9a-f]{4}) ")
    BULK_OUT = re.compile(r"^\S+ (\d+) S Bo:\d+:\d+:\d+ -?\d+ (\d+)")

    def __init__(self):
        self.events = []
        self.idle_checks = 0  # how often the reader found nothing more to read
        self.lock = threading.Lock()
        # Read without blocking: its file answers "nothing yet" (it has no poll).
        self.fd = os.open(USBMON, os.O_RDONLY | os.O_NONBLOCK)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        pending = b""
        while True:
            try:
                pending += os.read(self.fd, 65536)
            except BlockingIOError:
                with self.lock:
                    self.idle_checks += 1
                time.sleep(0.02)
                continue
            *lines, pending = pending.split(b"\n")
            with self.lock:
                for line in lines:
                    text = line.decode(errors="replace")
                    if match := self.CONTROL.match(text):
                        self.events.append(("lines", int(match[1]), int(match[2], 16)))
                    elif match := self.BULK_OUT.match(text):
                        self.events.append(("out", int(match[1]), int(match[2])))

    def _caught_up(self):
        """Every event up to now read: the reader has since found nothing more, twice."""
        with self.lock:
            start = self.idle_checks
        wait_for(lambda: self.idle_checks >= start + 2, what="usbmon's reader")

    def mark(self):
        """A point in the record, after everything that happened so far."""
        self._caught_up()
        with self.lock:
            return len(self.events)

    def line_states(self, since, until=None):
        """(DTR, RTS) of each request since `since` (until the mark `until`)."""
        self._caught_up()
        with self.lock:
            return [(value & 1, (value >> 1) & 1) for kind, _, value in self.events[since:until] if kind == "lines"]

    def bulk_out(self, since):
        """(time in µs, length) of each bulk OUT transfer since `since`."""
        self._caught_up()
        with self.lock:
            return [(at, length) for kind, at, length in self.events[since:] if kind == "out" and length > 0]


def dtr_changes(states, before=0):
    """The DTR levels the device saw, repeats removed, starting from `before`."""
    levels = []
    current = before
    for dtr, _ in states:
        if dtr != current:
            levels.append(dtr)
            current = dtr
    return levels
