#!/usr/bin/python3
"""Runs a Windows test program under Wine beside a simulated pad.

    wine_pad.py --shim MODEM_SHIM --wine WINE_RUN --prefix WINE_PREFIX PROGRAM [ARG]...

Makes a pseudo-terminal, maps a free COM port onto it in Wine's prefix and runs
the program through WINE_RUN with the modem shim preloaded. The program finds the
port's name in ZEZO_PAD_PORT and plays the pad through one TCP connection to
127.0.0.1:ZEZO_PAD_LINK: bytes it sends there come out of the port, and what the
port is sent comes back. Closing the connection unplugs the pad (the line hangs
up). Ends with the program's exit status.
"""

import argparse
import os
import select
import socket
import subprocess
import sys
import tty


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shim", required=True)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    options = parser.parse_args()

    master, slave = os.openpty()
    tty.setraw(master)
    tty.setraw(slave)  # our own copy of the slave keeps the line up between the program's opens
    slave_path = os.ttyname(slave)
    # COM numbers from the pseudo-terminal's, so that runs side by side do not meet.
    port = "COM%d" % (10 + int(slave_path.rsplit("/", 1)[1]) % 240)
    # The registry keeps the mapping for Wine's next start (which also starts Wine
    # here, if need be); Wine's device link makes it take effect at once.
    subprocess.run([options.wine, "reg", "add", r"HKLM\Software\Wine\Ports", "/v", port, "/t", "REG_SZ",
                    "/d", slave_path, "/f"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    link_path = os.path.join(options.prefix, "dosdevices", port.lower())
    if os.path.lexists(link_path):
        os.unlink(link_path)
    os.symlink(slave_path, link_path)

    listener = socket.create_server(("127.0.0.1", 0))
    environment = dict(os.environ)
    environment["LD_PRELOAD"] = " ".join(filter(None, [options.shim, environment.get("LD_PRELOAD")]))
    environment["ZEZO_PAD_PORT"] = port
    environment["ZEZO_PAD_LINK"] = str(listener.getsockname()[1])
    program = subprocess.Popen([options.wine] + options.command, env=environment)

    link = None
    while program.poll() is None:
        watched = [end for end in (listener, link, master) if end is not None]
        ready, _, _ = select.select(watched, [], [], 0.05)
        if listener in ready:
            link, _ = listener.accept()
            listener.close()
            listener = None
        if link is not None and link in ready:
            data = link.recv(65536)
            if not data:  # unplugged
                link.close()
                link = None
                os.close(master)
                os.close(slave)
                master = None
                continue
            if master is not None:
                os.write(master, data)
        if master is not None and master in ready:
            try:
                data = os.read(master, 65536)
            except OSError:
                data = b""
            if data and link is not None:
                link.sendall(data)
    return program.returncode


if __name__ == "__main__":
    sys.exit(main())
