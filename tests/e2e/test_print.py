"""The printed layout sheet through the engine's own print operation: the real page
printed to a PDF file (the print settings in a GTK key file instead of the dialog),
one page of A4 or Letter holding every bound key's label."""

import json
import os
import re
import subprocess
import time
import unittest

from support.app import AppTestCase
from support.x_input import XInput

# A bound key on every layer, each action type, text beyond ASCII.
LABELS = {
    (0, 0): ("app", "/usr/bin/gnome-calculator", "Calculator"),
    (1, 4): ("print", "Kind regards, Åsa", ""),
    (2, 8): ("combo", ["LEFT_CONTROL", "C"], ""),
    (3, 2): ("app", "/opt/tools/editor", "Editor"),
    (4, 6): ("print", "git status", ""),
    (5, 1): ("combo", ["LEFT_GUI", "L"], ""),
    (6, 3): ("print", "«quoted» & <tagged>", ""),
    (7, 7): ("app", "/usr/bin/firefox", "Firefox"),
    (8, 5): ("combo", ["F5"], ""),
    # Long labels print whole, in smaller type.
    (4, 0): ("app", "/opt/notes/notes", "Notes With A Rather Long Name For Its Key"),
    (2, 3): ("combo", ["LEFT_CONTROL", "LEFT_SHIFT", "LEFT_ALT", "PRINT_SCREEN"], ""),
}
EXPECTED = ["Calculator", "Kind regards, Åsa", "LEFT_CONTROL+C", "Editor", "git status", "LEFT_GUI+L",
            "«quoted» & <tagged>", "Firefox", "F5", "Notes With A Rather Long Name For Its Key",
            "LEFT_CONTROL+LEFT_SHIFT+LEFT_ALT+PRINT_SCREEN"]

PAPERS = {
    "A4": ("iso_a4", 210, 297, "595 x 842 pts (A4)"),
    "Letter": ("na_letter", 215.9, 279.4, "612 x 792 pts (letter)"),
}


def stored_layout():
    layout = {layer: {key: {"type": "empty", "value": "", "appName": ""} for key in range(9)} for layer in range(9)}
    for (layer, key), (kind, value, name) in LABELS.items():
        layout[layer][key] = {"type": kind, "value": value, "appName": name}
    return json.dumps(layout)


def squeezed(text):
    return re.sub(r"\s+", "", text)


class PrintedSheetTest(AppTestCase):
    def print_settings(self, paper, pdf):
        name, width, height, _ = PAPERS[paper]
        path = os.path.join(self.home, f"print-{paper}.ini")
        with open(path, "w", encoding="utf-8") as file:
            file.write(f"[Print Settings]\nprinter=Print to File\noutput-uri=file://{pdf}\noutput-file-format=pdf\n\n"
                       f"[Page Setup]\nName={name}\nDisplayName={paper}\nWidth={width}\nHeight={height}\n"
                       "MarginTop=6.35\nMarginBottom=6.35\nMarginLeft=6.35\nMarginRight=6.35\nOrientation=portrait\n")
        return path

    def wait_for_pdf(self, pdf, timeout=30):
        """pdfinfo's report once the file is whole."""
        deadline = time.monotonic() + timeout
        while True:
            if os.path.exists(pdf):
                info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True)
                if info.returncode == 0:
                    return info.stdout
            self.assertLess(time.monotonic(), deadline, "nothing was printed")
            time.sleep(0.2)

    def test_the_sheet_prints_on_one_page_with_every_label(self):
        # The button on A4, Ctrl+P on Letter.
        for paper, by_keys in (("A4", False), ("Letter", True)):
            with self.subTest(paper=paper):
                pdf = os.path.join(self.home, f"sheet-{paper}.pdf")
                app = self.start({"BRENVIK_ZEZO_PRINT_SETTINGS": self.print_settings(paper, pdf)})
                page = app.page
                page.evaluate(f"localStorage.setItem('brenvik_sync_layout', {json.dumps(stored_layout())}), 1")
                page.reload()
                page.wait_for("document.querySelectorAll('#keyGrid .key-btn.has-app').length === 1")
                x = XInput(self.display, app.window, page)
                if by_keys:
                    x.click("#keyGrid .key-btn[data-key=\"4\"]")  # the window has the keyboard
                    x.keys("ctrl+p")
                else:
                    x.click("#printBtn")

                info = self.wait_for_pdf(pdf)
                self.assertRegex(info, r"(?m)^Pages:\s+1$")
                self.assertIn(PAPERS[paper][3], info)
                text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True, check=True).stdout
                # Cells wrap their labels onto lines of their own; letter-spaced names
                # come out with spaces between the letters.
                for label in [*EXPECTED, "BrenvikZezo".upper(), "LAYER8"]:
                    self.assertIn(squeezed(label), squeezed(text))
                app.kill()


if __name__ == "__main__":
    unittest.main()
