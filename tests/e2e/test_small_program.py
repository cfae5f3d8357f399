"""brenvik-zezo, the small program in front of the window program. It answers the
commands for scripts and a second start without the window's libraries: neither the
window toolkit (GTK, wxWidgets) nor the web engine (WebKitGTK) is ever loaded, whether
a command answers by itself or asks a running instance, and a second start holds none of
them while it waits for the instance to show its window (the running instance here is the
test, holding the claim as an instance does). Without its window program beside it, a
start says so and fails."""

import fcntl
import json
import os
import re
import shutil
import socket
import subprocess
import tempfile
import unittest

from support.app import BINARY

WINDOW_LIBRARIES = re.compile(r"/lib(gtk|gdk|wx_|webkit2gtk|javascriptcoregtk)[^/]*\.so")


def window_libraries(paths):
    return sorted({path for path in paths if WINDOW_LIBRARIES.search(path)})


def mapped_files(pid):
    """The files mapped into the process (its libraries among them)."""
    with open(f"/proc/{pid}/maps") as maps:
        return {fields[5] for fields in (line.rstrip("\n").split(maxsplit=5) for line in maps) if len(fields) == 6}


def receive_line(connection):
    line = b""
    while not line.endswith(b"\n"):
        byte = connection.recv(1)
        if not byte:
            break
        line += byte
    return line.decode()


def receive_exactly(connection, size):
    data = b""
    while len(data) < size:
        part = connection.recv(size - len(data))
        if not part:
            break
        data += part
    return data.decode()


class SmallProgramTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="zezo-libraries-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.runtime = os.path.join(self.home, "run")
        os.mkdir(self.runtime, 0o700)
        self.env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update({"HOME": self.home, "XDG_RUNTIME_DIR": self.runtime,
                         "XDG_DATA_HOME": os.path.join(self.home, "data")})

    def hold_the_claim(self):
        """The lock and the socket of a running instance, in the test's runtime folder."""
        lock = open(os.path.join(self.runtime, "com.brenvik.zezo.lock"), "w")
        self.addCleanup(lock.close)
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(server.close)
        server.bind(os.path.join(self.runtime, "com.brenvik.zezo.socket"))
        server.listen()
        server.settimeout(30)
        return server

    def start(self, *arguments):
        process = subprocess.Popen([os.path.abspath(BINARY), *arguments], env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process

    def assert_light(self, pid):
        files = mapped_files(pid)
        self.assertTrue(any("libserialport" in path for path in files), "the maps read are the program's")
        self.assertEqual(window_libraries(files), [])

    def test_a_second_start_asks_the_running_instance_without_the_window_libraries(self):
        server = self.hold_the_claim()
        process = self.start()
        connection, _ = server.accept()
        with connection:
            self.assertEqual(receive_line(connection), "show\n")
            self.assert_light(process.pid)
            connection.sendall(b"ok\n")
        self.assertEqual(process.communicate(timeout=30), ("", ""))
        self.assertEqual(process.returncode, 0)

    def test_status_asks_the_running_instance_without_the_window_libraries(self):
        server = self.hold_the_claim()
        process = self.start("status")
        connection, _ = server.accept()
        with connection:
            header = receive_line(connection)
            self.assertRegex(header, r"^command \d+\n$")
            self.assertEqual(json.loads(receive_exactly(connection, int(header.split()[1]))), {"command": "status"})
            self.assert_light(process.pid)
            connection.sendall(json.dumps({"status": {"port": "/dev/ttyACM7", "problem": None}}).encode() + b"\n")
        self.assertEqual(process.communicate(timeout=30), ("/dev/ttyACM7\n", ""))
        self.assertEqual(process.returncode, 0)

    def test_no_command_ever_loads_the_window_libraries(self):
        # The dynamic loader's own account: every library loaded, at start or later.
        layout = os.path.join(self.home, "missing.json")
        for arguments in (["status"], ["status", "--json"], ["upload", layout], ["export", "-"], ["--help"],
                          ["--version"], ["frob"]):
            with self.subTest(arguments=arguments):
                trace = os.path.join(self.home, "loader")
                subprocess.run([os.path.abspath(BINARY), *arguments], stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=60, env={**self.env, "LD_DEBUG": "libs", "LD_DEBUG_OUTPUT": trace})
                loaded = []
                for name in os.listdir(self.home):
                    if name.startswith("loader."):
                        with open(os.path.join(self.home, name)) as file:
                            loaded += re.findall(r"calling init: (\S+)", file.read())
                        os.unlink(os.path.join(self.home, name))
                self.assertTrue(any("libserialport" in path for path in loaded), "the loader's trace was read")
                self.assertEqual(window_libraries(loaded), [])

    def test_a_start_without_the_window_program_beside_it_says_so_and_fails(self):
        alone = os.path.join(self.home, "bin", "brenvik-zezo")
        os.mkdir(os.path.dirname(alone))
        shutil.copy2(BINARY, alone)
        result = subprocess.run([alone], env=self.env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=60)
        self.assertEqual((result.returncode, result.stdout), (1, ""))
        self.assertEqual(result.stderr, f"brenvik-zezo: {alone}-window could not be started: No such file or directory.\n")


if __name__ == "__main__":
    unittest.main()
