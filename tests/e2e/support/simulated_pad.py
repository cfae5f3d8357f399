"""Client of the simulated-pad tool: runs a program beside simulated pads and acts as them.

    pads = SimulatedPads(["ttyACM0", "ttyACM1:vendor=2e8a:unplugged"])
    app = RunningApp(display, home, wrapper=pads.wrapper)   # the program runs among the pads
    pads.connect()
    pads.send("ttyACM0", "LAUNCH_APP:/usr/bin/true\\n")
    pads.wait("ttyACM0", "LAYOUT_DATA_END\\n")

The tool needs root: it gives the program a private mount namespace in which the pads
are /dev/<name> with their own /sys/class/tty entries.
"""

import json
import os
import socket
import tempfile
import time

TOOL = os.environ.get("ZEZO_SIMULATED_PAD", "build/default/host/tests/simulated-pad")


class PadError(RuntimeError):
    pass


class SimulatedPads:
    def __init__(self, pad_descriptions):
        self._folder = tempfile.mkdtemp(prefix="zezo-pads-control-")
        self.control_path = os.path.join(self._folder, "control")
        self.wrapper = [os.path.abspath(TOOL), "--control", self.control_path]
        for description in pad_descriptions:
            self.wrapper += ["--pad", description]
        self.wrapper.append("--")
        self._file = None

    def connect(self, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            try:
                connection = socket.socket(socket.AF_UNIX)
                connection.connect(self.control_path)
                self._connection = connection
                self._file = connection.makefile("rw", encoding="utf-8", newline="\n")
                return
            except (FileNotFoundError, ConnectionRefusedError):
                connection.close()
                if time.monotonic() > deadline:
                    raise TimeoutError("simulated-pad never opened its control socket")
                time.sleep(0.02)

    def _call(self, **request):
        self._file.write(json.dumps(request) + "\n")
        self._file.flush()
        reply = json.loads(self._file.readline())
        if "error" in reply:
            raise PadError(reply["error"])
        return reply

    def plug(self, pad):
        self._call(command="plug", pad=pad)

    def unplug(self, pad):
        self._call(command="unplug", pad=pad)

    def stop_reading(self, pad):
        self._call(command="stop_reading", pad=pad)

    def resume_reading(self, pad):
        self._call(command="resume_reading", pad=pad)

    def hold(self, pad):
        """Another program (serial-monitor-stand-in) holds the pad's port; returns its pid."""
        return self._call(command="hold", pad=pad)["pid"]

    def holder(self, pad):
        """The pid of the program holding the pad's port, or None."""
        return self._call(command="holder", pad=pad)["pid"]

    def release(self, pad):
        """The program holding the pad's port ends."""
        self._call(command="release", pad=pad)

    def port(self, pad):
        return self._call(command="port", pad=pad)["port"]

    def device(self, pad):
        """The pseudo-terminal behind the pad's node, as this (outer) namespace sees it."""
        return self._call(command="port", pad=pad)["device"]

    def send(self, pad, data):
        """Sends text or bytes as the pad; False when unplugged or not taken."""
        payload = data.hex() if isinstance(data, bytes) else data.encode().hex()
        return self._call(command="send", pad=pad, hex=payload)["ok"]

    def send_timed(self, pad, data):
        """Sends as send() does; returns when the send began, in CLOCK_MONOTONIC ns."""
        payload = data.hex() if isinstance(data, bytes) else data.encode().hex()
        reply = self._call(command="send", pad=pad, hex=payload)
        if not reply["ok"]:
            raise PadError(f"{pad} could not send")
        return reply["sent_at_ns"]

    def answer(self, pad, trigger, reply):
        """The pad sends reply once, at once, when what it received contains trigger."""
        self._call(command="answer", pad=pad, trigger=trigger, reply=reply)

    def arrivals(self, pad):
        """(arrival of each line the program sent, when the answer left): CLOCK_MONOTONIC ns."""
        reply = self._call(command="arrivals", pad=pad)
        return reply["lines_ns"], reply["answered_ns"]

    def received(self, pad):
        """The bytes the program sent to the pad since the last call (or plug)."""
        return bytes.fromhex(self._call(command="received", pad=pad)["hex"])

    def wait(self, pad, data, timeout=10):
        """Waits until what the pad received contains data; returns all received so far."""
        payload = data.hex() if isinstance(data, bytes) else data.encode().hex()
        reply = self._call(command="wait", pad=pad, hex=payload, timeout_ms=int(timeout * 1000))
        if not reply["ok"]:
            raise TimeoutError(f"{pad} did not receive {data!r}; got {bytes.fromhex(reply['hex'])!r}")
        return bytes.fromhex(reply["hex"])

    def close(self):
        if self._file:
            self._file.close()
            self._connection.close()
        try:
            os.unlink(self.control_path)  # normally gone with the tool
        except FileNotFoundError:
            pass
        os.rmdir(self._folder)
