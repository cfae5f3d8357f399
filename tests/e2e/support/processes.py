"""Waiting on conditions and on the program's processes, read from /proc."""

import os
import time


def wait_until(condition, timeout=10, what="the condition"):
    """The condition's first true value, polled every 50 ms."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def _stat(pid):
    """(name, state, parent) of a process, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as stat:
            text = stat.read()
    except OSError:
        return None
    # "pid (comm) state ppid ...": the name may hold spaces and parentheses.
    state, parent = text[text.rindex(")") + 2:].split()[:2]
    return text[text.index("(") + 1:text.rindex(")")], state, int(parent)


def process_tree(pid):
    """(pid, name, state) of the process and all its descendants."""
    children = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        if (stat := _stat(entry)) is not None:
            name, state, parent = stat
            children.setdefault(parent, []).append((int(entry), name, state))
    tree, queue = [], [pid]
    while queue:
        for child in children.get(queue.pop(), []):
            tree.append(child)
            queue.append(child[0])
    return tree


def web_engine_processes(ancestor):
    """Pids of the WebKit helper processes below the process `ancestor`."""
    return {pid for pid, name, _ in process_tree(ancestor) if name.startswith("WebKit")}


def have_ended(pids):
    """Whether every process has exited (a zombie has: it only waits to be reaped)."""
    return all((stat := _stat(pid)) is None or stat[1] == "Z" for pid in pids)
