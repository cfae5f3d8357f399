#!/usr/bin/python3
"""The catalogs' checks, one per argument (ctest runs each as i18n_<check>):

    formats      msgfmt -c --check-format accepts every catalog and the template
    template     po/brenvik-zezo.pot holds the messages scripts/extract_messages.py
                 extracts now (source references aside)
    complete     every catalog translates every message of the template and no other
                 (msgcmp both ways), with nothing fuzzy or empty
    i18nspector  i18nspector reports no error on any catalog
    plurals      the page's plural function of each language picks the form that
                 gettext's own ngettext picks, for n = 0 to 1000
"""
import ctypes
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
PO = ROOT / "po"
TEMPLATE = PO / "brenvik-zezo.pot"
LARGEST_N = 1000


def languages():
    lines = (PO / "LINGUAS").read_text(encoding="utf-8").splitlines()
    return [line.split("#")[0].strip() for line in lines if line.split("#")[0].strip()]


def catalogs():
    return [PO / f"{language}.po" for language in languages()]


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def check_formats():
    problems = []
    for catalog in catalogs():
        done = run("msgfmt", "-c", "--check-format", "-o", os.devnull, str(catalog))
        if done.returncode != 0:
            problems.append(done.stderr)
    return problems


def messages_of(text):
    """The template without its date and its references' line numbers: a line moved in
    a source changes neither what is to be translated nor how. Which files use a
    message stays: the page's catalogs hold the messages a file under src/ uses."""
    entries = []
    for entry in text.split("\n\n"):
        lines = entry.splitlines()
        files = sorted({reference.rsplit(":", 1)[0] for line in lines if line.startswith("#: ")
                        for reference in line[3:].split()})
        kept = [line for line in lines if not line.startswith(('"POT-Creation-Date:', "#: "))]
        entries.append("\n".join(([f"#: {' '.join(files)}"] if files else []) + kept))
    return "\n\n".join(entries)


def check_template():
    with tempfile.TemporaryDirectory() as folder:
        extracted = Path(folder) / "extracted.pot"
        subprocess.run([sys.executable, str(ROOT / "scripts/extract_messages.py"), str(extracted)], check=True)
        if messages_of(extracted.read_text(encoding="utf-8")) != messages_of(TEMPLATE.read_text(encoding="utf-8")):
            diff = run("diff", "-u", str(TEMPLATE), str(extracted)).stdout
            return ["po/brenvik-zezo.pot is not what the sources give: run scripts/extract_messages.py "
                    "po/brenvik-zezo.pot and msgmerge the catalogs\n" + diff]
    return []


def check_complete():
    problems = []
    for catalog in catalogs():
        for command in (("msgcmp", str(catalog), str(TEMPLATE)),
                        ("msgcmp", "--use-untranslated", str(TEMPLATE), str(catalog))):
            done = run(*command)
            if done.returncode != 0:
                problems.append(f"{catalog.name}: {' '.join(command)}\n{done.stderr}")
        for option, what in (("--only-fuzzy", "fuzzy"), ("--untranslated", "untranslated")):
            left = run("msgattrib", option, "--no-obsolete", str(catalog)).stdout
            if "msgid" in left:
                problems.append(f"{catalog.name}: {what} messages\n{left}")
    return problems


def check_i18nspector():
    done = run("i18nspector", *map(str, catalogs()))
    errors = [line for line in done.stdout.splitlines() if line.startswith("E:")]
    return errors + ([done.stderr] if done.returncode != 0 else [])


def header_of(catalog):
    """The catalog's Plural-Forms line, from its header's text."""
    header = catalog.read_text(encoding="utf-8").split("\n\n", 1)[0]
    text = "".join(json.loads(line) for line in header.split("msgstr", 1)[1].splitlines() if line.startswith('"'))
    for line in text.splitlines():
        if line.startswith("Plural-Forms:"):
            return line
    raise SystemExit(f"{catalog.name} has no Plural-Forms")


def gettext_forms(language, plural_forms, folder):
    """The form gettext's ngettext picks for each n, through a catalog whose forms are
    their own numbers."""
    count = int(plural_forms.split("nplurals=")[1].split(";")[0])
    source = Path(folder) / f"{language}.po"
    forms = "".join(f'msgstr[{index}] "{index}"\n' for index in range(count))
    source.write_text(f'msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n"{plural_forms}\\n"\n\n'
                      f'msgid "n"\nmsgid_plural "ns"\n{forms}', encoding="utf-8")
    messages = Path(folder) / language / "LC_MESSAGES"
    messages.mkdir(parents=True)
    subprocess.run(["msgfmt", "-o", str(messages / "plural-check.mo"), str(source)], check=True)
    program = (
        "import ctypes, json, sys\n"
        "libc = ctypes.CDLL('libc.so.6')\n"
        "libc.setlocale(6, b'')\n"
        "libc.bindtextdomain(b'plural-check', sys.argv[1].encode())\n"
        "libc.dngettext.restype = ctypes.c_char_p\n"
        f"print(json.dumps([int(libc.dngettext(b'plural-check', b'n', b'ns', ctypes.c_ulong(n)) or b'-1') "
        f"for n in range({LARGEST_N} + 1)]))\n"
    )
    environment = dict(os.environ, LANGUAGE=language, LC_ALL="C.UTF-8")
    environment.pop("LC_MESSAGES", None)
    done = subprocess.run([sys.executable, "-c", program, folder], capture_output=True, text=True, check=True,
                          env=environment)
    return json.loads(done.stdout)


def page_forms():
    program = (
        "import { pluralFunction } from './host/tools/page_catalogs.mjs';\n"
        "const headers = JSON.parse(process.argv[1]);\n"
        "const forms = {};\n"
        f"for (const [language, header] of Object.entries(headers)) {{ const {{ plural }} = pluralFunction(header);"
        f" forms[language] = Array.from({{ length: {LARGEST_N} + 1 }}, (_, n) => plural(n)); }}\n"
        "console.log(JSON.stringify(forms));\n"
    )
    headers = {catalog.stem: header_of(catalog) for catalog in catalogs()}
    done = subprocess.run(["node", "--input-type=module", "-e", program, json.dumps(headers)], cwd=ROOT,
                          capture_output=True, text=True, check=True)
    return headers, json.loads(done.stdout)


def check_plurals():
    ctypes.CDLL("libc.so.6")  # gettext's ngettext is glibc's
    headers, page = page_forms()
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        for language, header in headers.items():
            expected = gettext_forms(language, header, folder)
            wrong = [n for n in range(LARGEST_N + 1) if page[language][n] != expected[n]]
            if wrong:
                problems.append(f"{language}: the page's form differs from ngettext's for n = {wrong[:10]}")
    return problems


CHECKS = {"formats": check_formats, "template": check_template, "complete": check_complete,
          "i18nspector": check_i18nspector, "plurals": check_plurals}


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in CHECKS:
        raise SystemExit(f"usage: check_catalogs.py {{{','.join(CHECKS)}}}")
    if not languages():
        raise SystemExit("po/LINGUAS names no language")
    problems = CHECKS[sys.argv[1]]()
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
