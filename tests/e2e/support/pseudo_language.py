"""A pseudo-language for the host's texts, made at test time from the template: every
plain Latin letter turned into a look-alike, placeholders and the pad's words
(LAUNCH_APP:, key names) kept as a translation keeps them, compiled by msgfmt into a
catalog beside a copy of the programs (where they look for theirs)."""

import os
import re
import subprocess

from .app import copy_program

TEMPLATE = os.path.join(os.path.dirname(__file__), "..", "..", "..", "po", "brenvik-zezo.pot")
PSEUDO = "qps"
PLAIN = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
LOOK_ALIKES = "áƀçđéƒĝĥíĵķĺɱñóƥʠŕšŧúʋŵẋýžÁƁÇĐÉƑĜĤÍĴĶĹṀÑÓƤǪŔŠŦÚṼŴẊÝŽ"
TABLE = str.maketrans(PLAIN, LOOK_ALIKES)
# What stays as it is: a {name} placeholder, a word of the pad's (capitals with "_").
KEPT = re.compile(r"(\{\w+\}|\b[A-Z][A-Z0-9]*_[A-Z0-9_]*\b)")


def pseudo(text):
    return "".join(part if index % 2 else part.translate(TABLE)
                   for index, part in enumerate(KEPT.split(text)))


def pseudo_catalog(template_text):
    """The template with every message's translation its pseudo form."""
    entries = ['msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n'
               '"Plural-Forms: nplurals=2; plural=(n != 1);\\n"']
    for entry in template_text.split("\n\n")[1:]:
        lines = [line for line in entry.splitlines() if not line.startswith("msgstr")]
        quoted = {}
        key = None
        for line in lines:
            match = re.match(r'^(msgctxt|msgid_plural|msgid) (".*")$', line)
            if match:
                key = match.group(1)
                quoted[key] = match.group(2)
            elif line.startswith('"') and key:
                quoted[key] = quoted[key][:-1] + line[1:]
        forms = [quoted["msgid"]] + ([quoted["msgid_plural"]] if "msgid_plural" in quoted else [])
        translated = ['"' + pseudo(form[1:-1]).replace("\\ñ", "\\n") + '"' for form in forms]
        if len(forms) == 1:
            lines.append(f"msgstr {translated[0]}")
        else:
            lines += [f"msgstr[{index}] {text}" for index, text in enumerate(translated)]
        entries.append("\n".join(lines))
    return "\n\n".join(entries) + "\n"


def programs_with_pseudo_catalog(folder):
    """Copies of the programs in `folder`, beside a catalog of the pseudo-language; the
    copy of brenvik-zezo."""
    copy = copy_program(folder)
    messages = os.path.join(folder, "locale", PSEUDO, "LC_MESSAGES")
    os.makedirs(messages)
    with open(TEMPLATE, encoding="utf-8") as template:
        source = pseudo_catalog(template.read())
    po = os.path.join(folder, f"{PSEUDO}.po")
    with open(po, "w", encoding="utf-8") as file:
        file.write(source)
    subprocess.run(["msgfmt", "-o", os.path.join(messages, "brenvik-zezo.mo"), po], check=True)
    return copy


def english_words(text, allowed=()):
    """The words of plain Latin letters left in a text, but for capitals with
    underscores (the pad's key names) and the allowed ones."""
    return [word for word in re.findall(r"[A-Za-z]{2,}[A-Za-z0-9_]*", text)
            if not re.fullmatch(r"[A-Z][A-Z0-9_]*", word) and word not in allowed]
