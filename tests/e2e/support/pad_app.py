"""Whole-app tests beside a simulated pad, and the editor steps they share: open a key,
bind a Print text, note the page's alerts, read a tile's label."""

import json

from .app import AppTestCase
from .simulated_pad import SimulatedPads
from .x_input import XInput

PAD = "ttyACM0"


def label_of(key):
    return f"document.querySelectorAll('#keyGrid .key-btn')[{key}].querySelector('.key-label').textContent"


def expected_frame(stored_text):
    """The frame for a stored layout, serialised independently of the page."""
    stored = json.loads(stored_text)
    payload = {layer: {key: {"type": entry["type"], "value": entry["value"]} for key, entry in keys.items()}
               for layer, keys in stored.items()}
    return ("LAYOUT_DATA_START\n" + json.dumps(payload, indent=2, ensure_ascii=False) + "\nLAYOUT_DATA_END\n").encode()


class PadAppTestCase(AppTestCase):
    """Every pad started by a test is closed at its end."""

    def setUp(self):
        super().setUp()
        self.pads = []

    def tearDown(self):
        super().tearDown()
        for pads in self.pads:
            pads.close()

    def start_with_pad(self, plugged=True):
        pads = SimulatedPads([PAD if plugged else f"{PAD}:unplugged"])
        self.pads.append(pads)
        app = self.start(wrapper=pads.wrapper)
        pads.connect()
        return app, pads, XInput(self.display, app.window, app.page)

    def open_key(self, x, key, action):
        x.click(f"#keyGrid .key-btn[data-key=\"{key}\"]")
        index = ["App", "Print", "Combo"].index(action)
        x.click(f".type-grid .type-btn:nth-child({index + 1})")

    def bind_print(self, x, key, text):
        self.open_key(x, key, "Print")
        x.click("#printInput")
        x.keys("ctrl+a")  # replaces the key's text, if it has one
        x.type(text)
        # Under load the engine may still be taking the typed keys when the click comes.
        x.page.wait_for(f"document.querySelector('#printInput').value === {json.dumps(text)}",
                        show="document.querySelector('#printInput').value")
        x.click("#printDone")

    def record_alerts(self, page):
        # Notes each alert's text before the engine shows its (real, modal) dialog.
        page.evaluate("(() => { window.alerts = []; const show = window.alert.bind(window);"
                      " window.alert = (m) => { window.alerts.push(String(m)); show(m); }; })()")
