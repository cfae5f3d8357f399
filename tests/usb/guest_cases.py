"""The program against a pad on the kernel's own USB stack (run inside the virtual
machine by run_vm.py): discovery and status on the real node, an upload byte for
byte with its pacing, an unplug during an upload and the listener's reconnect, a
LAUNCH_APP line started by the background program, the device rule's properties,
and what the pad sees of the host's modem lines on each connection."""

import fcntl
import json
import os
import shutil
import signal
import subprocess
import termios
import unittest

from usb_pad import Gadget, PadProgram, UsbMonitor, dtr_changes, host_nodes, load_modules, wait_for

BINARY = os.environ["ZEZO_BINARY"]
BACKGROUND = os.environ["ZEZO_BACKGROUND"]
LAUNCH_RECORDER = os.environ["ZEZO_LAUNCH_RECORDER"]
UDEV_RULE = os.environ["ZEZO_UDEV_RULE"]
HOME = "/run/zezo/home"  # /run is the guest's own, fresh tmpfs
RECORDS = "/run/zezo/launches"


def pad_document(value="C:\\Tools\\Notes.lnk"):
    """The pad's document: nine layers of nine keys, the first one an App key."""
    layers = {str(layer): {str(key): {"type": "empty", "value": ""} for key in range(9)} for layer in range(9)}
    layers["0"]["0"] = {"type": "app", "value": value}
    return json.dumps(layers, indent=2)


def frame(document):
    return ("LAYOUT_DATA_START\n" + document.strip() + "\nLAYOUT_DATA_END\n").encode()


def environment():
    env = {name: value for name, value in os.environ.items() if not name.startswith("ZEZO_")}
    env.update(HOME=HOME, XDG_RUNTIME_DIR=f"{HOME}/run", XDG_CONFIG_HOME=f"{HOME}/config",
               XDG_DATA_HOME=f"{HOME}/data", ZEZO_LAUNCH_RECORDS=RECORDS)
    env.pop("DISPLAY", None)
    return env


def launches():
    """The launch recorder's finished records (it writes each aside, then renames it)."""
    return [os.path.join(RECORDS, name) for name in os.listdir(RECORDS) if "." not in name]


def claim_held():
    """Whether a running instance holds the single-instance lock (tried without waiting)."""
    with open(f"{HOME}/run/com.brenvik.zezo.lock", "a") as lock:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            return True
        fcntl.flock(lock, fcntl.LOCK_UN)
        return False


def command(*arguments, timeout=60):
    done = subprocess.run([BINARY, *arguments], env=environment(), capture_output=True, text=True, timeout=timeout)
    return done.returncode, done.stdout, done.stderr


class OtherProgram:
    """A terminal program holding the pad's port without a lock or exclusivity, with
    DTR and RTS lowered, as minicom can leave them."""

    def __init__(self, node):
        self.fd = os.open(node, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        bits = (termios.TIOCM_DTR | termios.TIOCM_RTS).to_bytes(4, "little")
        fcntl.ioctl(self.fd, termios.TIOCMBIC, bits)

    def close(self):
        os.close(self.fd)


class UsbPadTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        load_modules()
        for folder in (f"{HOME}/run", f"{HOME}/config", f"{HOME}/data", RECORDS):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        cls.gadget = Gadget()
        cls.node = cls.gadget.plug(0x239A)
        cls.pad = PadProgram()
        cls.usbmon = UsbMonitor()
        with open(f"{HOME}/pad.json", "w") as file:
            file.write(pad_document())

    def setUp(self):
        self.background = None
        if not host_nodes() or self.gadget.vendor != 0x239A:
            if host_nodes():
                self.gadget.unplug()
            self.node = self.gadget.plug(0x239A)
        else:
            self.node = host_nodes()[-1]
        self.pad.take()

    def tearDown(self):
        if self.background:
            os.killpg(self.background.pid, signal.SIGTERM)
            self.background.wait(10)

    def start_background(self):
        """The background program (its listener and status icon) on a private bus, once
        it holds the single-instance claim: until then a command answers by itself, from
        the port's node, and could take the port before the listener does."""
        self.background = subprocess.Popen(["dbus-run-session", "--", BACKGROUND], env=environment(),
                                           stdin=subprocess.DEVNULL, start_new_session=True)
        wait_for(claim_held, 30, "the background program's claim")

    def running_status(self):
        code, out, _ = command("status", "--json")
        return code, json.loads(out)

    def wait_connected(self):
        return wait_for(lambda: self.running_status()[1]["port"], 30, "the listener to connect")

    def test_discovery_and_status_on_the_real_node(self):
        for vendor in (0x239A, 0x2E8A):
            with self.subTest(vendor=f"{vendor:04x}"):
                self.gadget.unplug()
                node = self.gadget.plug(vendor)
                code, out, _ = command("status", "--json")
                self.assertEqual((code, json.loads(out)), (0, {"port": node, "problem": None, "uploading": False}))
        with self.subTest(vendor="another vendor's device"):
            self.gadget.unplug()
            self.gadget.plug(0x1209)
            self.assertEqual(command("status"), (2, "not connected\n", ""))

    def test_status_opens_nothing_so_a_waiting_line_is_kept(self):
        line = f"LAUNCH_APP:{LAUNCH_RECORDER}\n".encode()
        self.pad.send(line)
        mark = self.usbmon.mark()
        code, out, _ = command("status", "--json")
        self.assertEqual((code, json.loads(out)["port"]), (0, self.node))
        touched = self.usbmon.line_states(mark)

        # The next holder of the port, the listener, gets the line the pad sent meanwhile.
        self.start_background()
        for record in wait_for(launches, 30, "the waiting line's launch"):
            os.remove(record)
        self.assertEqual(touched, [], "status touched the pad's lines")

    def test_status_tells_a_busy_port_and_its_holder_without_opening_it(self):
        other = OtherProgram(self.node)
        try:
            mark = self.usbmon.mark()
            code, out, _ = command("status", "--json")
            status = json.loads(out)
            self.assertEqual((code, status["port"], status["problem"]["kind"]), (2, None, "busy"))
            self.assertEqual(status["problem"]["holder"]["pid"], os.getpid())
            self.assertEqual(self.usbmon.line_states(mark), [], "status touched the holder's lines")
        finally:
            other.close()

    def test_a_connection_raises_dtr_once_and_lowers_it_once(self):
        with self.subTest("upload"):
            mark = self.usbmon.mark()
            self.assertEqual(command("upload", f"{HOME}/pad.json")[0], 0)
            self.assertEqual(dtr_changes(self.usbmon.line_states(mark)), [1, 0])
        with self.subTest("listener"):
            mark = self.usbmon.mark()
            self.start_background()
            self.wait_connected()
            connected = self.usbmon.mark()
            os.killpg(self.background.pid, signal.SIGTERM)
            self.background.wait(10)
            self.background = None
            states = self.usbmon.line_states(mark)
            self.assertEqual(dtr_changes(states), [1, 0], states)
            self.assertEqual(self.usbmon.line_states(mark, connected)[-1], (1, 0), "DTR high, RTS low while held")

    def test_a_busy_port_is_never_opened(self):
        other = OtherProgram(self.node)
        try:
            mark = self.usbmon.mark()
            code, _, _ = command("upload", f"{HOME}/pad.json")
            self.assertEqual(code, 2)
            self.start_background()
            wait_for(lambda: (self.running_status()[1]["problem"] or {}).get("kind") == "busy", 30,
                     "the listener to find the port busy")
            self.assertEqual(self.usbmon.line_states(mark), [], "the holder's lines were touched")
            self.assertEqual(self.pad.take(), b"")
        finally:
            other.close()
        self.assertEqual(self.wait_connected(), self.node)

    def test_an_upload_arrives_byte_for_byte_one_paced_transfer_per_line(self):
        document = pad_document()
        expected = frame(document)
        mark = self.usbmon.mark()
        self.assertEqual(command("upload", f"{HOME}/pad.json"), (0, "Uploaded!\n", ""))
        self.assertEqual(self.pad.take(), expected)
        transfers = self.usbmon.bulk_out(mark)
        lines = expected.split(b"\n")[:-1]
        self.assertEqual([length for _, length in transfers], [len(line) + 1 for line in lines])
        # The host waits 10 ms after each line: the lines cannot come faster.
        span_ms = (transfers[-1][0] - transfers[0][0]) / 1000
        self.assertGreaterEqual(span_ms, 10 * (len(lines) - 1) * 0.99)

    def test_an_unplug_during_an_upload_fails_it_and_the_listener_reconnects(self):
        self.start_background()
        self.wait_connected()
        upload = subprocess.Popen([BINARY, "upload", f"{HOME}/pad.json"], env=environment(),
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.pad.wait_received(1000)
        self.gadget.unplug()
        out, err = upload.communicate(timeout=30)
        self.assertEqual(upload.returncode, 3, out + err)
        # The port was let go: the replugged pad gets the same node, not a new one.
        self.assertEqual(self.gadget.plug(), "/dev/ttyACM0")
        self.assertEqual(self.wait_connected(), "/dev/ttyACM0")

    def test_a_launch_line_starts_the_program_through_the_background_program(self):
        self.start_background()
        self.wait_connected()
        self.pad.send(f"LAUNCH_APP:  {LAUNCH_RECORDER}  \r\n".encode())
        [record] = wait_for(launches, 30, "the launch")
        with open(record, "rb") as file:
            items = file.read().split(b"\0")
        os.remove(record)
        self.assertEqual(items[2], LAUNCH_RECORDER.encode())

    def test_the_device_rule_marks_the_pad_for_the_seat_and_not_for_modemmanager(self):
        shutil.copy(UDEV_RULE, "/etc/udev/rules.d/")
        udevd = subprocess.Popen(["/lib/systemd/systemd-udevd"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            subprocess.run(["udevadm", "trigger", "--action=add", "--subsystem-match=tty"], check=True)
            subprocess.run(["udevadm", "settle", "--timeout=60"], check=True)
            properties = subprocess.run(["udevadm", "info", "--query=property", self.node], check=True,
                                        capture_output=True, text=True).stdout.splitlines()
            self.assertIn("ID_MM_DEVICE_IGNORE=1", properties)
            tags = next(line for line in properties if line.startswith("TAGS="))
            self.assertIn(":uaccess:", tags)
        finally:
            udevd.terminate()
            udevd.wait(10)


if __name__ == "__main__":
    unittest.main()
