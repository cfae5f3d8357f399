#!/usr/bin/python3
"""Extracts every translatable text of the page, the host, the desktop entry and the
AppStream metainfo into one template, on standard output or into FILE:

    scripts/extract_messages.py [FILE]

Messages with {name} placeholders are marked python-brace-format, so that msgfmt -c
checks that a translation keeps each of them."""
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
KEYWORDS = ["_", "N_", "ngettext:1,2", "pgettext:1c,2", "NC_:1c,2"]
PLACEHOLDER = re.compile(r"\{\w+\}")


def sources():
    page = sorted(ROOT.glob("src/*.js"))
    host = sorted(
        path for path in ROOT.glob("host/src/**/*.cpp")
        if re.search(r"\b(N?_|ngettext|pgettext|NC_)\(", path.read_text(encoding="utf-8"))
    )
    packaging = [ROOT / "packaging/linux/com.brenvik.zezo.desktop",
                 ROOT / "packaging/linux/com.brenvik.zezo.metainfo.xml"]
    return [path.relative_to(ROOT).as_posix() for path in page + host + packaging]


def extracted():
    command = ["xgettext", "--from-code=UTF-8", "--add-comments=TRANSLATORS:", "--sort-by-file",
               "--package-name=brenvik-zezo", "--package-version=1.1.0",
               "--msgid-bugs-address=brenvik-zezo@example.invalid", "--output=-"]
    command += [f"--keyword={keyword}" for keyword in KEYWORDS]
    return subprocess.run(command + sources(), cwd=ROOT, check=True, capture_output=True,
                          text=True).stdout


def with_brace_flags(template):
    """Adds python-brace-format to each entry whose message has a {name}."""
    entries = template.split("\n\n")
    marked = []
    for entry in entries:
        lines = entry.split("\n")
        message = "".join(line for line in lines if not line.startswith("#"))
        message = message.split("msgstr", 1)[0]
        if PLACEHOLDER.search(message) and "brace-format" not in entry:
            flags = [index for index, line in enumerate(lines) if line.startswith("#,")]
            if flags:
                lines[flags[0]] += ", python-brace-format"
            else:
                first = next(index for index, line in enumerate(lines) if not line.startswith("#"))
                lines.insert(first, "#, python-brace-format")
        marked.append("\n".join(lines))
    return "\n\n".join(marked)


def main():
    template = with_brace_flags(extracted())
    template = template.replace("charset=CHARSET", "charset=UTF-8")
    if len(sys.argv) > 1:
        Path(sys.argv[1]).write_text(template, encoding="utf-8")
    else:
        sys.stdout.write(template)


if __name__ == "__main__":
    main()
