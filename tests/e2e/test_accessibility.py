"""The real window for people without a mouse or with a screen reader: real X key presses
bind an App, a Print and a Combo and save them to a simulated pad with no pointer event
in the page, and axe-core finds nothing in the page as WebKit draws it."""

import json
import os
import shutil
import unittest

from support.pad_app import PAD, PadAppTestCase, expected_frame, label_of
from support.x_input import XInput

RECORDER = os.environ.get("LAUNCH_RECORDER", "")
AXE_SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "node_modules", "axe-core", "axe.min.js")
AXE_VIOLATIONS = ("axe.run(document).then((result) => result.violations.map("
                  "(violation) => [violation.id, violation.nodes.map((node) => node.target.join(' '))]))")
FOCUSED = "(document.activeElement.dataset.focus || document.activeElement.id)"
STORED = "localStorage.getItem('brenvik_sync_layout')"
BUTTON = "document.getElementById('saveLayoutBtn').textContent"

# Notes every pointer press and every click that a pointer made (a key's click has detail 0).
COUNT_POINTER = """(() => {
  window.pointerEvents = [];
  for (const type of ['pointerdown', 'mousedown', 'click']) {
    document.addEventListener(type, (event) => {
      if (type !== 'click' || event.detail !== 0) window.pointerEvents.push(type);
    }, true);
  }
})()"""


class AccessibilityTest(PadAppTestCase):
    def tab_to(self, x, page, wanted, back=False):
        for _ in range(30):
            if page.evaluate(FOCUSED) == wanted:
                return
            x.keys("shift+Tab" if back else "Tab")
        self.fail(f"Tab never reached {wanted}; the focus is on {page.evaluate(FOCUSED)}")

    def wait_focus(self, page, wanted):
        page.wait_for(f"{FOCUSED} === {json.dumps(wanted)}", timeout=5, show=FOCUSED)

    def test_keyboard_alone_binds_an_app_a_print_and_a_combo_and_saves(self):
        program = os.path.join(self.folder, "Calculator.exe")
        shutil.copy(RECORDER, program)
        open(os.path.join(self.folder, "Spotify.lnk"), "w").close()
        app, pads, x = self.start_with_pad()
        page = app.page
        page.evaluate(COUNT_POINTER)

        # Key 1: an App, found with the filter.
        self.tab_to(x, page, "key-0")
        x.keys("Right", "Return")
        self.wait_focus(page, "type-app")
        x.keys("Return")
        page.wait_for("document.querySelectorAll('#appList [role=option]').length === 2")
        self.tab_to(x, page, "appFilter")
        x.type("calc")
        page.wait_for("document.querySelectorAll('#appList [role=option]').length === 1")
        x.keys("Return")
        page.wait_for(f"{label_of(1)} === 'Calculator'", show=label_of(1))
        x.keys("Escape")
        self.wait_focus(page, "key-1")

        # Key 4: a Print text, confirmed with Enter.
        x.keys("Down", "Return", "Tab", "Return")
        self.tab_to(x, page, "printInput")
        x.type("Kind regards")
        x.keys("Return")
        self.wait_focus(page, "key-4")

        # Key 5: a Combo; Tab leaves the capture box.
        x.keys("Right", "Return", "Tab", "Tab", "Return")
        self.tab_to(x, page, "comboDisplay")
        x.keys("ctrl+shift+k")
        page.wait_for("document.getElementById('comboDisplay').textContent === 'LEFT_CONTROL + LEFT_SHIFT + K'")
        x.keys("Tab", "Tab")
        self.wait_focus(page, "confirm")
        x.keys("Return")
        self.wait_focus(page, "key-5")

        self.tab_to(x, page, "saveLayoutBtn", back=True)
        x.keys("Return")
        received = pads.wait(PAD, "LAYOUT_DATA_END\n", timeout=15)
        self.assertEqual(received, expected_frame(page.evaluate(STORED)))
        pads.send(PAD, "LAYOUT_OK\n")
        page.wait_for(f"{BUTTON} === 'Uploaded!'", timeout=5, show=BUTTON)

        stored = json.loads(page.evaluate(STORED))["0"]
        self.assertEqual(stored["1"], {"type": "app", "value": program, "appName": "Calculator"})
        self.assertEqual(stored["4"], {"type": "print", "value": "Kind regards", "appName": ""})
        self.assertEqual(stored["5"], {"type": "combo", "value": ["LEFT_CONTROL", "LEFT_SHIFT", "K"], "appName": ""})
        self.assertEqual(page.evaluate("window.pointerEvents"), [])

    def load_axe(self, page):
        # In pieces: the inspector's socket drops messages of a megabyte.
        with open(AXE_SCRIPT, encoding="utf-8") as script:
            source = script.read()
        page.evaluate("window.axeSource = ''")
        for start in range(0, len(source), 20_000):
            page.evaluate(f"window.axeSource += {json.dumps(source[start:start + 20_000])}")
        page.evaluate("(0, eval)(window.axeSource), delete window.axeSource")

    def test_axe_finds_nothing_in_the_real_window(self):
        open(os.path.join(self.folder, "Calculator.exe"), "w").close()
        app = self.start()
        page = app.page
        self.load_axe(page)
        page.wait_for("document.getElementById('statusText').textContent === 'Disconnected'")
        self.assertEqual(page.evaluate(AXE_VIOLATIONS), [], "nothing selected")

        x = XInput(self.display, app.window, page)
        self.open_key(x, 4, "App")
        page.wait_for("document.querySelectorAll('#appList [role=option]').length === 1")
        self.assertEqual(page.evaluate(AXE_VIOLATIONS), [], "App area")


if __name__ == "__main__":
    unittest.main()
