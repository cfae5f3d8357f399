"""The pseudo-language the build makes from the template with the page tests'
generator (every plain Latin letter turned into a look-alike, placeholders and the
pad's words kept as a translation keeps them): its catalog beside a copy of the
programs, where they look for theirs, with the window program's variant whose page
speaks it too; and the page's states as the page tests walk them, with their check for
English words left."""

import json
import os
import re
import shutil
import subprocess

from .app import WINDOW_PROGRAM_NAME, copy_program

PSEUDO = "qps"
PAGE_STATES = os.path.join(os.path.dirname(__file__), "..", "..", "page", "support", "page_states.mjs")


def programs_with_pseudo_catalog(folder):
    """Copies of the programs in `folder`, the window program's page and all of them
    speaking the pseudo-language; the copy of brenvik-zezo."""
    copy = copy_program(folder)
    shutil.copy2(os.environ["ZEZO_PSEUDO_WINDOW"], os.path.join(folder, WINDOW_PROGRAM_NAME))
    messages = os.path.join(folder, "locale", PSEUDO, "LC_MESSAGES")
    os.makedirs(messages)
    shutil.copy2(os.environ["ZEZO_PSEUDO_CATALOG"], os.path.join(messages, "brenvik-zezo.mo"))
    return copy


def page_states():
    """The page tests' states, sample layouts, user words and their check for English
    words left (the source of a function that runs in the page)."""
    printed = subprocess.run([os.environ.get("ZEZO_NODE", "node"), PAGE_STATES], capture_output=True, check=True)
    return json.loads(printed.stdout)


def english_words(text, allowed=()):
    """The words of plain Latin letters left in a text, but for capitals with
    underscores (the pad's key names) and the allowed ones."""
    return [word for word in re.findall(r"[A-Za-z]{2,}[A-Za-z0-9_]*", text)
            if not re.fullmatch(r"[A-Z][A-Z0-9_]*", word) and word not in allowed]
