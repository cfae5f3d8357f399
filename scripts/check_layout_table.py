#!/usr/bin/env python3
"""Holds ARCHITECTURE.md's layout table to the tree: every source file under
host/src/, src/, bench/ and scripts/ has a row, and every row names files that
exist. A row names its files in backticks in its first cell, as paths from the
repository's root; `{a,b}` stands for each of a and b, and `*` for any part of one
name (`backups.*`), never for a whole name or a folder.

    scripts/check_layout_table.py [ROOT]

Prints each finding and exits 1 when there is one.
"""

import fnmatch
import os
import re
import sys

COVERED = ("host/src", "src", "bench", "scripts")
DOCUMENT = "ARCHITECTURE.md"
SECTION = "## Layout"


def expand(pattern):
    """`a.{h,cpp}` as `a.h` and `a.cpp`, one pair of braces after another."""
    match = re.search(r"\{([^{}]*)\}", pattern)
    if not match:
        return [pattern]
    head, tail = pattern[: match.start()], pattern[match.end():]
    return [p for choice in match.group(1).split(",") for p in expand(head + choice + tail)]


def table_patterns(text):
    """The patterns of the layout section's table rows, each with its line number."""
    start = text.find("\n" + SECTION + "\n")
    if start < 0:
        return None
    end = text.find("\n## ", start + 1)
    section = text[start:end if end >= 0 else len(text)]
    first_line = text[:start].count("\n") + 2
    patterns = []
    for offset, line in enumerate(section.split("\n")[1:]):
        if not line.startswith("|") or re.match(r"^\|[\s:|-]+\|$", line):
            continue
        first_cell = line.split("|")[1]
        for name in re.findall(r"`([^`]+)`", first_cell):
            patterns.extend((p, first_line + offset) for p in expand(name))
    return patterns


def source_files(root):
    found = []
    for top in COVERED:
        for folder, subfolders, names in os.walk(os.path.join(root, top)):
            subfolders[:] = sorted(s for s in subfolders if s != "__pycache__")
            found.extend(os.path.relpath(os.path.join(folder, n), root).replace(os.sep, "/") for n in names)
    return sorted(found)


def matches(pattern, path):
    # `*` stays within one name, as a shell's does.
    return fnmatch.fnmatchcase(path, pattern) and pattern.count("/") == path.count("/")


def findings(root):
    try:
        with open(os.path.join(root, DOCUMENT), encoding="utf-8") as document:
            patterns = table_patterns(document.read())
    except OSError as error:
        return [f"{DOCUMENT}: cannot be read: {error.strerror}"]
    if patterns is None:
        return [f"{DOCUMENT}: no section \"{SECTION}\""]
    files = source_files(root)
    problems = []
    for pattern, line in patterns:
        if os.path.basename(pattern).startswith("*"):
            problems.append(f"{DOCUMENT}:{line}: `{pattern}` stands for whole names; name the files")
        elif not any(matches(pattern, path) for path in files) and not os.path.exists(os.path.join(root, pattern)):
            problems.append(f"{DOCUMENT}:{line}: `{pattern}` names no file")
    for path in files:
        if not any(matches(pattern, path) for pattern, _ in patterns):
            problems.append(f"{path}: no row in {DOCUMENT}'s layout table")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = findings(root)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
