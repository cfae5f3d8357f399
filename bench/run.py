#!/usr/bin/python3
"""Benchmarks of the whole program; prints a table of figures. No pass or fail.

    /usr/bin/python3 bench/run.py [--only NAME ...] [--runs N] [--idle-seconds S]

Needs the default build (cmake --build --preset default), root (the simulated pads
live in a private mount namespace) and Debian's python3 (python3-xlib,
python3-websocket). Everything runs on a private Xvfb display, with a fresh home.
"""

import argparse
import json
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, display as xdisplay

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("ZEZO_BUILD_DIR", os.path.join(REPO, "build", "default"))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
os.environ.setdefault("ZEZO_SIMULATED_PAD", os.path.join(BUILD, "host", "tests", "simulated-pad"))

from support.app import RunningApp, free_port, program_environment  # noqa: E402
from support.session_bus import SessionBus  # noqa: E402
from support.simulated_pad import SimulatedPads  # noqa: E402
from support.x_input import XInput  # noqa: E402
from support.xserver import VirtualDisplay  # noqa: E402

PROGRAM = os.path.join(BUILD, "host", "brenvik-zezo")
# What PROGRAM becomes (exec) to open the window.
WINDOW_PROGRAM = os.path.join(BUILD, "host", "brenvik-zezo-window")
STATUS_FLOOR = os.path.join(BUILD, "bench", "status_floor")
BARE = os.path.join(BUILD, "bench", "bare_webview")
PROBE = os.path.join(BUILD, "bench", "launch_probe")
LAUNCH_FLOOR = os.path.join(BUILD, "bench", "launch_floor")
LISTING = os.path.join(BUILD, "bench", "shortcuts_listing_bench")
HOLDERS = os.path.join(BUILD, "bench", "holder_scan_bench")
PAD = "ttyACM0"

# When the page's load event ended, on the wall clock (ms since the epoch); 0 until then.
LOAD_END = ("(() => { const nav = performance.getEntriesByType('navigation')[0];"
            " return nav && nav.loadEventEnd > 0 ? performance.timeOrigin + nav.loadEventEnd : 0; })()")
CONNECTED = "window.__BRENVIK__.invoke('get_connection_status').then(port => !!port)"
# The blank slate's payload, as the page lays it out (JSON with two-space indentation).
BLANK_PAYLOAD = json.dumps({str(layer): {str(key): {"type": "empty", "value": ""} for key in range(9)} for layer in range(9)},
                           indent=2)
UPLOAD = """(async () => {
  const payload = %s;
  const start = performance.now();
  const answer = await window.__BRENVIK__.invoke('save_layout_to_serial', {jsonData: payload});
  return [performance.now() - start, answer];
})()""" % json.dumps(BLANK_PAYLOAD)


# --- the process tree -------------------------------------------------------

def children_of():
    tree = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        tree.setdefault(int(fields[1]), []).append(int(entry))
    return tree


def process_tree(root):
    """The root and every process below it (the web engine's helpers among them)."""
    tree, found, pending = children_of(), [], [root]
    while pending:
        pid = pending.pop()
        found.append(pid)
        pending.extend(tree.get(pid, []))
    return found


def program_pid(app, wrapped):
    """The program itself (the window program by then): the child of the simulated-pad tool when wrapped."""
    if not wrapped:
        return app.process.pid
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        for pid in children_of().get(app.process.pid, []):
            try:
                if os.readlink(f"/proc/{pid}/exe") == os.path.realpath(WINDOW_PROGRAM):
                    return pid
            except OSError:
                pass
        time.sleep(0.05)
    raise RuntimeError("the program did not start under the simulated pad")


def memory_mib(root, fields=("Pss", "Pss_Anon")):
    """The process tree's sums of smaps_rollup fields, in MiB."""
    totals_kib = dict.fromkeys(fields, 0)
    for pid in process_tree(root):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    name, _, value = line.partition(":")
                    if name in totals_kib:
                        totals_kib[name] += int(value.split()[0])
        except OSError:
            pass
    return tuple(totals_kib[field] / 1024 for field in fields)


def pss_mib(root):
    return memory_mib(root, ("Pss",))[0]


def cpu_seconds(root):
    ticks = os.sysconf("SC_CLK_TCK")
    total = 0
    for pid in process_tree(root):
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except OSError:
            pass
    return total / ticks


# --- one program on the display ---------------------------------------------

class Session:
    """A program with a home of its own; optionally among simulated pads."""

    def __init__(self, display, home, binary=PROGRAM, pad=False, extra_env=None):
        self.pads = SimulatedPads([PAD]) if pad else None
        options = {}
        if binary == BARE:
            options = dict(title="Bare web view", loaded="document.readyState === 'complete'")
        self.app = RunningApp(display, home, extra_env, self.pads.wrapper if pad else (), binary=binary, **options)
        if pad:
            self.pads.connect()
        self.pid = program_pid(self.app, pad)

    def wait_connected(self, timeout=15):
        self.app.page.wait_for(CONNECTED, timeout=timeout)

    def close(self):
        self.app.kill()
        if self.pads:
            self.pads.close()


def median_spread(values, unit="", digits=0):
    text = f"{statistics.median(values):.{digits}f}{unit}"
    if len(values) > 1:
        text += f" ({min(values):.{digits}f}–{max(values):.{digits}f})"
    return text


# --- the benchmarks -----------------------------------------------------------

def bench_startup_memory(display, home, runs):
    """Start-up (spawn to load event end) and idle PSS, the program against the bare
    window, alternating, each with a home of its own kept between its runs."""
    figures = {PROGRAM: ([], [], []), BARE: ([], [], [])}
    homes = {binary: os.path.join(home, os.path.basename(binary)) for binary in figures}
    for run in range(runs + 1):  # the first round warms the caches and is not counted
        for binary in (BARE, PROGRAM):
            os.makedirs(homes[binary], exist_ok=True)
            session = Session(display, homes[binary], binary)
            try:
                startup_ms = session.app.page.wait_for(LOAD_END) - session.app.started_at * 1000
                session.app.page.close()
                time.sleep(5)  # settle: idle, no inspector client
                pss, anonymous = memory_mib(session.pid)
            finally:
                session.close()
            if run:
                for figure, value in zip(figures[binary], (startup_ms, pss, anonymous)):
                    figure.append(value)
    (program_ms, program_pss, program_anon), (bare_ms, bare_pss, bare_anon) = figures[PROGRAM], figures[BARE]
    startup_ratio = statistics.median(program_ms) / statistics.median(bare_ms)
    pss_ratio = statistics.median(program_pss) / statistics.median(bare_pss)
    anon_ratio = statistics.median(program_anon) / statistics.median(bare_anon)
    return [
        ("start-up: spawn to page loaded", median_spread(program_ms, " ms"), f"bare window {median_spread(bare_ms, ' ms')}",
         f"{startup_ratio:.2f}×", "≤ 1.10×", startup_ratio <= 1.10),
        ("memory: PSS of the process tree, idle", median_spread(program_pss, " MiB", 1),
         f"bare window {median_spread(bare_pss, ' MiB', 1)}", f"{pss_ratio:.2f}×", "≤ 1.00×", pss_ratio <= 1.00),
        # Not moved by other programs' use of the same libraries, which divides PSS.
        ("memory: anonymous memory of the process tree, idle", median_spread(program_anon, " MiB", 1),
         f"bare window {median_spread(bare_anon, ' MiB', 1)}", f"{anon_ratio:.2f}×", "", None),
    ]


# Idle is measured from this long after the page loaded, when the start-up's own work
# (the first layout, the first polls, the engine's caches) is over.
IDLE_SETTLE_SECONDS = 8

# The page polls the connection at this interval.
POLL_INTERVAL_MS = 1500
EMPTY_POLL_TIMER = f"(setInterval(() => {{}}, {POLL_INTERVAL_MS}), 1)"
# The page told it is hidden: it stops its poll (nothing else runs at rest).
HIDDEN_PAGE = ("(Object.defineProperty(document, 'visibilityState', { get: () => 'hidden' }),"
               " document.dispatchEvent(new Event('visibilitychange')), 1)")


def idle_share(display, home, seconds, binary=PROGRAM, pad=False, setup="1"):
    """Per cent of one core used by the process tree over the given seconds."""
    session = Session(display, home, binary, pad=pad)
    try:
        if pad:
            session.wait_connected()
        session.app.page.evaluate(setup)
        session.app.page.close()
        time.sleep(IDLE_SETTLE_SECONDS)
        before = cpu_seconds(session.pid)
        time.sleep(seconds)
        return 100 * (cpu_seconds(session.pid) - before) / seconds
    finally:
        session.close()


def bench_idle(display, home, seconds, runs):
    # For comparison: the bare window; the bare window running an empty timer at the
    # page's poll interval (what the engine spends on the timer alone); and the program
    # with its page's status poll stopped.
    bare = [idle_share(display, home, seconds, BARE) for _ in range(runs)]
    bare_timer = [idle_share(display, home, seconds, BARE, setup=EMPTY_POLL_TIMER) for _ in range(runs)]
    unpolled = [idle_share(display, home, seconds, setup=HIDDEN_PAGE) for _ in range(runs)]
    bare_median = statistics.median(bare)
    comparison = (f"bare window {median_spread(bare, ' %', 3)}; bare window with an empty {POLL_INTERVAL_MS} ms timer "
                  f"{median_spread(bare_timer, ' %', 3)}; program without its poll, no pad {median_spread(unpolled, ' %', 3)}")
    rows = []
    for label, pad in (("connected to a quiet pad", True), ("no pad present", False)):
        shares = [idle_share(display, home, seconds, pad=pad) for _ in range(runs)]
        ratio = statistics.median(shares) / bare_median
        rows.append((f"idle cost: CPU over {seconds} s, {label}", median_spread(shares, " %", 3), comparison,
                     f"{ratio:.1f}×", "≤ 1.5× the bare window", ratio <= 1.5))
    return rows


def bench_upload(display, home, runs):
    session = Session(display, home, pad=True)
    totals, floors, intervals, answers = [], [], [], []
    try:
        for _ in range(runs):
            session.wait_connected()
            session.pads.received(PAD)  # forget the previous frame
            session.pads.answer(PAD, "LAYOUT_DATA_END\n", "LAYOUT_OK\n")
            duration_ms, answer = session.app.page.evaluate(UPLOAD)
            if answer != "Success":
                raise RuntimeError(f"the upload answered {answer!r}")
            lines_ns, answered_ns = session.pads.arrivals(PAD)
            answer_ms = (answered_ns - lines_ns[-1]) / 1e6
            gaps = [(b - a) / 1e6 for a, b in zip(lines_ns, lines_ns[1:])]
            totals.append(duration_ms)
            floors.append(600 + 10 * len(lines_ns) + answer_ms)
            intervals.extend(gaps)
            answers.append(answer_ms)
    finally:
        session.close()
    ratios = [total / floor for total, floor in zip(totals, floors)]
    return [
        (f"upload: blank-slate save, {len(lines_ns)} lines", median_spread(totals, " ms"),
         f"floor {median_spread(floors, ' ms')}", median_spread(ratios, "×", 3), "≤ 1.03×", statistics.median(ratios) <= 1.03),
        ("upload: interval between lines at the pad",
         f"mean {statistics.mean(intervals):.3f} ms, median {statistics.median(intervals):.3f}, "
         f"p99 {sorted(intervals)[int(len(intervals) * 0.99)]:.3f}, max {max(intervals):.3f}",
         f"pad answered in {median_spread(answers, ' ms', 3)}", "", "10 ms, no drift", abs(statistics.mean(intervals) - 10) < 0.3),
    ]


def launch_latency(pads, records):
    """ms from a LAUNCH_APP line leaving the pad to the probe program running."""
    sent_ns = pads.send_timed(PAD, f"LAUNCH_APP:{PROBE}\n")
    deadline = time.monotonic() + 10
    while not (done := [name for name in os.listdir(records) if not name.endswith(".partial")]):
        if time.monotonic() > deadline:
            raise TimeoutError("the probe was not started")
        time.sleep(0.005)
    with open(os.path.join(records, done[0])) as record:
        latency = (int(record.read()) - sent_ns) / 1e6
    os.unlink(os.path.join(records, done[0]))
    time.sleep(0.1)
    return latency


def launch_latencies(session, records, launches):
    return [launch_latency(session.pads, records) for _ in range(launches)]


class LaunchFloor:
    """bench/launch_floor on a simulated pad of its own: line in, probe spawned."""

    def __init__(self, home):
        self.records = probe_records(os.path.join(home, "floor"))
        self.pads = SimulatedPads([PAD])
        self.process = subprocess.Popen([*self.pads.wrapper, LAUNCH_FLOOR, f"/dev/{PAD}"],
                                        env={**os.environ, "ZEZO_PROBE_RECORDS": self.records})
        self.pads.connect()
        self.pads.wait(PAD, "READY\n")

    def latency(self):
        return launch_latency(self.pads, self.records)

    def close(self):
        self.process.kill()
        self.process.wait()
        self.pads.close()


def probe_records(home):
    records = os.path.join(home, "probe-records")
    os.makedirs(records, exist_ok=True)
    return records


def flood(pads, lines=10_000, per_send=200):
    """Lines the host ignores (no LAUNCH_APP:), sent as fast as the pad's side takes them."""
    for start in range(0, lines, per_send):
        pads.send(PAD, "".join(f"noise {number} from the pad\n" for number in range(start, start + per_send)))


def bench_launch(display, home, launches):
    """The program and the floor take turns, launch by launch; then again after a
    flood of 10,000 ignored lines, which the activity counts in one event a minute."""
    records = probe_records(home)
    session = Session(display, home, pad=True, extra_env={"ZEZO_PROBE_RECORDS": records})
    floor = None
    try:
        session.wait_connected()
        session.app.page.close()
        floor = LaunchFloor(home)
        latencies, floors = [], []
        for _ in range(launches):
            latencies.append(launch_latency(session.pads, records))
            floors.append(floor.latency())
        before_flood = pss_mib(session.pid)
        flood(session.pads)
        time.sleep(2)  # the listener reads the flood to its end
        after_flood = pss_mib(session.pid)
        flooded, flooded_floors = [], []
        for _ in range(launches):
            flooded.append(launch_latency(session.pads, records))
            flooded_floors.append(floor.latency())
    finally:
        session.close()
        if floor:
            floor.close()
    rows = []
    for what, measured, floor_figures in (("", latencies, floors), (", after 10,000 ignored lines", flooded, flooded_floors)):
        median, floor_median = statistics.median(measured), statistics.median(floor_figures)
        ratio = median / floor_median
        rows.append((f"launch latency: line sent to program running, {launches} launches{what}",
                     f"median {median:.2f} ms, worst {max(measured):.2f} ms",
                     f"floor (line in, posix_spawn): median {floor_median:.2f} ms, worst {max(floor_figures):.2f} ms",
                     f"{ratio:.2f}×", "≤ 1.5× the floor", ratio <= 1.5))
    growth = after_flood - before_flood
    rows.append(("memory: PSS of the process tree across a flood of 10,000 ignored lines",
                 f"{before_flood:.1f} MiB before, {after_flood:.1f} MiB after", "—", f"{growth:+.1f} MiB",
                 "≤ 1 MiB growth (the activity keeps 500 events at most)", growth <= 1))
    return rows


def bench_background(display, home, seconds, launches):
    """Background mode: the window closed, the process became the background program."""
    settings = os.path.join(home, ".config", "com.brenvik.zezo", "settings.json")
    os.makedirs(os.path.dirname(settings), exist_ok=True)
    with open(settings, "w") as file:
        file.write('{"runInBackground": true, "startAtLogin": false}')
    records = probe_records(home)
    bus = SessionBus()
    session = Session(display, home, pad=True,
                      extra_env={"ZEZO_PROBE_RECORDS": records, "DBUS_SESSION_BUS_ADDRESS": bus.address})
    try:
        session.wait_connected()
        session.app.page.close()
        window_open = launch_latencies(session, records, launches)
        display.close_window(session.app.window)
        deadline = time.monotonic() + 20
        while len(process_tree(session.pid)) > 1 or display.viewable_windows():
            if time.monotonic() > deadline:
                raise TimeoutError("the web engine's processes did not end")
            time.sleep(0.1)
        time.sleep(3)
        memory = pss_mib(session.pid)
        background = launch_latencies(session, records, launches)

        def cpu_share():
            before = cpu_seconds(session.pid)
            time.sleep(seconds)
            return 100 * (cpu_seconds(session.pid) - before) / seconds

        connected = cpu_share()
        session.pads.unplug(PAD)
        time.sleep(3)
        no_pad = cpu_share()
    finally:
        session.close()
        bus.close()
        os.unlink(settings)
    open_median, background_median = statistics.median(window_open), statistics.median(background)
    return [
        ("background: PSS of the process tree, window closed", f"{memory:.1f} MiB", "—", "", "≤ 20 MiB", memory <= 20),
        (f"background: CPU over {seconds} s, connected to a quiet pad", f"{connected:.4f} %", "—", "",
         "≤ 0.02 % of a core", connected <= 0.02),
        (f"background: CPU over {seconds} s, no pad present", f"{no_pad:.4f} %", "—", "",
         "≤ 0.02 % of a core", no_pad <= 0.02),
        (f"background: launch latency, {launches} launches", f"median {background_median:.2f} ms, "
         f"worst {max(background):.2f} ms", f"window open: median {open_median:.2f} ms, worst {max(window_open):.2f} ms",
         f"{background_median / open_median:.2f}×", "no slower than with the window open",
         background_median <= open_median * 1.1),
    ]


def command_wall_ms(command, env):
    start = time.perf_counter()
    subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1000


def bench_status(home, runs):
    """`brenvik-zezo status` and `status --json` with no display and no instance running,
    in turns with the floor: status_floor, a C program that only lists the ports with
    libserialport, picks the pad and prints; and, for comparison, the window program
    answering `status` (as brenvik-zezo did before it became a small program)."""
    env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
    runtime = os.path.join(home, "status-run")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env.update({"HOME": home, "XDG_RUNTIME_DIR": runtime})
    commands = {"status": [PROGRAM, "status"], "status --json": [PROGRAM, "status", "--json"], "floor": [STATUS_FLOOR],
                "window program": [WINDOW_PROGRAM, "status"]}
    times = {name: [] for name in commands}
    for run in range(runs + 1):  # the first round warms the page cache, uncounted
        for name, command in commands.items():
            wall_ms = command_wall_ms(command, env)
            if run:
                times[name].append(wall_ms)
    floor, before = times.pop("floor"), times.pop("window program")
    rows = []
    for name, measured in times.items():
        ratio = statistics.median(measured) / statistics.median(floor)
        rows.append((f"command line: `{name}`, no pad, no instance running, no display", median_spread(measured, " ms", 2),
                     f"`status_floor` (C: list, pick, print) {median_spread(floor, ' ms', 2)}; the window program "
                     f"answering `status` {median_spread(before, ' ms', 1)}", f"{ratio:.2f}×", "≤ 3× the floor", ratio <= 3))
    return rows


class WindowManager:
    """openbox on the display, managing the windows there (xdotool's windowactivate
    asks the window manager); stopped on close, which leaves the windows as they were."""

    def __init__(self, display):
        self.process = subprocess.Popen(["openbox", "--sm-disable"], env={**os.environ, "DISPLAY": display.name},
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        self.process.terminate()
        self.process.wait(10)


class WindowWatch:
    """Tells when a top-level window is mapped and on top of the others, from the X
    server's own events on a connection of its own."""

    def __init__(self, display, window_id):
        self.x = xdisplay.Display(display.name)
        self.root = self.x.screen().root
        self.window = self.x.create_resource_object("window", window_id)
        self.window.change_attributes(event_mask=X.StructureNotifyMask)
        self.x.sync()

    def frame(self):
        """The window's ancestor among the root's children (the window manager's frame)."""
        window = self.window
        while (parent := window.query_tree().parent) != self.root:
            window = parent
        return window

    def shown(self):
        """Mapped, and its frame the top-most of the managed windows (menus and the
        like, which no window manager stacks, left out)."""
        managed = [child for child in self.root.query_tree().children
                   if (attributes := child.get_attributes()).map_state == X.IsViewable and not attributes.override_redirect]
        return managed != [] and managed[-1] == self.frame() and self.window.get_attributes().map_state == X.IsViewable

    def wait_shown(self, timeout=10):
        """perf_counter() at the first moment the window was seen mapped and on top."""
        deadline = time.perf_counter() + timeout
        while True:
            while self.x.pending_events():
                self.x.next_event()
            if self.shown():
                return time.perf_counter()
            if time.perf_counter() > deadline:
                raise TimeoutError("the window was not shown")
            select.select([self.x.fileno()], [], [], 0.001)

    def close(self):
        self.x.close()


def bench_second_start(display, home, runs):
    """A second start while the window is minimized: from the exec of `brenvik-zezo` until
    the running instance's window is mapped and on top; in turns with the floor, `xdotool
    windowactivate` on the same minimized window; and, for comparison, the window program
    started as the second start (as brenvik-zezo was before it became a small program).
    A window manager (openbox) runs for this row alone, as xdotool needs one."""
    session = Session(display, home)
    manager = watch = None
    env = program_environment(display, home, free_port())
    try:
        session.app.page.close()
        window = session.app.window.id
        manager = WindowManager(display)
        watch = WindowWatch(display, window)
        deadline = time.monotonic() + 10
        while watch.frame().id == window:  # not managed yet
            if time.monotonic() > deadline:
                raise TimeoutError("the window manager did not take the window")
            time.sleep(0.05)
        starters = {"second start": [PROGRAM], "floor": ["xdotool", "windowactivate", "--sync", str(window)],
                    "window program": [WINDOW_PROGRAM]}
        times = {name: [] for name in starters}
        for run in range(runs + 1):  # the first round is not counted
            for name, command in starters.items():
                subprocess.run(["xdotool", "windowminimize", "--sync", str(window)], env=env, check=True)
                time.sleep(0.3)  # the minimizing's own redraws over
                started = time.perf_counter()
                process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                shown = watch.wait_shown()
                if process.wait(10) != 0:
                    raise RuntimeError(f"{command} ended with {process.returncode}")
                if run:
                    times[name].append((shown - started) * 1000)
    finally:
        if watch:
            watch.close()
        if manager:
            manager.close()
        session.close()
    second, floor, before = times["second start"], times["floor"], times["window program"]
    ratio = statistics.median(second) / statistics.median(floor)
    return [("second start: exec to the running instance's window mapped and on top", median_spread(second, " ms", 2),
             f"`xdotool windowactivate` on the same window {median_spread(floor, ' ms', 2)}; the window program as "
             f"the second start {median_spread(before, ' ms', 1)}", f"{ratio:.2f}×", "≤ 1.5× the floor", ratio <= 1.5)]


def bench_listing():
    output = subprocess.run([LISTING, "1000", "10000"], check=True, capture_output=True, text=True).stdout
    rows = []
    for line in output.splitlines()[1:]:
        entries, listed, median_ms, fastest_ms, floor_median_ms, floor_fastest_ms = line.split()
        ratio = float(median_ms) / float(floor_median_ms)
        target = ratio <= 3 if entries == "10000" else None
        rows.append((f"listing: scan_shortcuts_folder, {entries} entries ({listed} listed)",
                     f"median {median_ms} ms, fastest {fastest_ms} ms",
                     f"floor (readdir + sort): median {floor_median_ms} ms, fastest {floor_fastest_ms} ms", f"{ratio:.2f}×",
                     "≤ 3× the floor" if target is not None else "", target))
    return rows


def bench_holders():
    output = subprocess.run([HOLDERS, "300", "300"], check=True, capture_output=True, text=True).stdout
    processes, descriptors, first_median, first_slowest, again_median, again_slowest = output.splitlines()[1].split()
    # The listener tries every 2.5 s; the whole scan runs again at most every 5 minutes.
    scan_share = float(first_median) / 1000 / 300 * 100
    return [(f"holders of a busy port: {processes} processes × {descriptors} descriptors, each open attempt after the first",
             f"median {again_median} ms, slowest {again_slowest} ms; a scan of every process at most every 5 min: "
             f"{scan_share:.2f} % of a core",
             f"first attempt (every process's descriptors, as every attempt was before): median {first_median} ms, "
             f"slowest {first_slowest} ms", f"{float(again_median) / float(first_median):.1e}×",
             "≤ 50 ms per open attempt while busy", float(again_slowest) <= 50)]


def wait_taken(pads, timeout=15):
    """Until the listener holds the pad's port: a blank line (which it ignores) goes through."""
    deadline = time.monotonic() + timeout
    while not pads.send(PAD, "\n"):
        if time.monotonic() > deadline:
            raise TimeoutError("the listener did not take the pad's port")
        time.sleep(0.05)


def bench_soak(display, home, minutes):
    """The window with a pad for `minutes` (30: 1,000 launches, 50 saves with the save
    button, the pad unplugged and plugged 100 times), without an inspector client; the
    process tree's memory after one round of each, and at the end."""
    rounds = max(2, round(100 * minutes / 30))  # each: 10 launches, a replug; a save every other
    round_seconds = minutes * 60 / rounds
    records = probe_records(home)
    session = Session(display, home, pad=True, extra_env={"ZEZO_PROBE_RECORDS": records})
    try:
        session.wait_connected()
        save_button = XInput(display, session.app.window, session.app.page)
        save_at = save_button.centre("#saveLayoutBtn")
        session.app.page.close()
        counts = {"launches": 0, "saves": 0, "replugs": 0}

        def one_round(index):
            for _ in range(10):
                wait_taken(session.pads)
                launch_latency(session.pads, records)
                counts["launches"] += 1
            if index % 2 == 0:
                wait_taken(session.pads)
                session.pads.received(PAD)
                session.pads.answer(PAD, "LAYOUT_DATA_END\n", "LAYOUT_OK\n")
                save_button.click_at(*save_at)
                session.pads.wait(PAD, "LAYOUT_DATA_END\n", timeout=30)
                # The upload reads the answer and lets go of the port; a blank line sent
                # before that would be its answer.
                while session.pads.arrivals(PAD)[1] is None:
                    time.sleep(0.05)
                time.sleep(0.5)
                counts["saves"] += 1
            session.pads.unplug(PAD)
            time.sleep(1)
            session.pads.plug(PAD)
            wait_taken(session.pads)
            counts["replugs"] += 1

        one_round(0)  # what is made once (the first launch, save, reconnection) is not growth
        time.sleep(10)
        start_pss, start_anon = memory_mib(session.pid)
        started = time.monotonic()
        for index in range(1, rounds + 1):
            one_round(index)
            time.sleep(max(0.0, started + index * round_seconds - time.monotonic()))
            if index == rounds // 2:
                half_anon = memory_mib(session.pid)[1]
        time.sleep(10)
        end_pss, end_anon = memory_mib(session.pid)
    finally:
        session.close()
    # Other programs' use of the same libraries moves PSS both ways (its shared part is
    # divided among them); what the program itself keeps is anonymous memory.
    growth = end_anon - start_anon
    return [(f"soak: memory growth over {minutes:g} min ({counts['launches']} launches, {counts['saves']} saves, "
             f"{counts['replugs']} replugs)",
             f"anonymous {growth:+.1f} MiB ({start_anon:.1f} → {end_anon:.1f}; {end_anon - half_anon:+.1f} in the "
             f"second half); PSS {end_pss - start_pss:+.1f} MiB ({start_pss:.1f} → {end_pss:.1f})", "—", "", "< 5 MiB",
             growth < 5)]


# --- the table ------------------------------------------------------------------

def print_table(rows):
    print("| Benchmark | Measured (median, range) | Floor / comparison | Ratio | Target | Met |")
    print("|---|---|---|---|---|---|")
    for name, measured, floor, ratio, target, met in rows:
        verdict = "" if met is None else ("yes" if met else "**no**")
        print(f"| {name} | {measured} | {floor} | {ratio} | {target} | {verdict} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    names = ["startup", "idle", "upload", "launch", "listing", "holders", "background", "status", "second_start",
             "soak"]
    parser.add_argument("--only", nargs="+", choices=names, default=[name for name in names if name != "soak"],
                        help="the soak runs only when named")
    parser.add_argument("--runs", type=int, default=5, help="start-ups and uploads per program (default 5)")
    parser.add_argument("--idle-seconds", type=int, default=60)
    parser.add_argument("--idle-runs", type=int, default=2)
    parser.add_argument("--launches", type=int, default=50)
    parser.add_argument("--soak-minutes", type=float, default=30)
    arguments = parser.parse_args()

    for path in (PROGRAM, WINDOW_PROGRAM, BARE, PROBE, LAUNCH_FLOOR, LISTING, HOLDERS, STATUS_FLOOR,
                 os.environ["ZEZO_SIMULATED_PAD"]):
        if not os.path.exists(path):
            sys.exit(f"missing {path}: build first (cmake --build --preset default)")

    rows = []
    display = VirtualDisplay()
    home = tempfile.mkdtemp(prefix="zezo-bench-")
    try:
        for name in arguments.only:
            print(f"running {name}...", file=sys.stderr, flush=True)
            if name == "startup":
                rows += bench_startup_memory(display, home, arguments.runs)
            elif name == "idle":
                rows += bench_idle(display, home, arguments.idle_seconds, arguments.idle_runs)
            elif name == "upload":
                rows += bench_upload(display, home, arguments.runs)
            elif name == "launch":
                rows += bench_launch(display, home, arguments.launches)
            elif name == "listing":
                rows += bench_listing()
            elif name == "status":
                rows += bench_status(home, max(arguments.runs, 21))
            elif name == "second_start":
                rows += bench_second_start(display, home, max(arguments.runs, 15))
            elif name == "holders":
                rows += bench_holders()
            elif name == "background":
                rows += bench_background(display, home, arguments.idle_seconds, arguments.launches)
            elif name == "soak":
                rows += bench_soak(display, home, arguments.soak_minutes)
    finally:
        display.close()
        shutil.rmtree(home, ignore_errors=True)
    print_table(rows)


if __name__ == "__main__":
    main()
