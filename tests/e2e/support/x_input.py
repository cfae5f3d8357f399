"""Real X input for the page: pointer clicks on elements and key presses, sent with
xdotool to the program's window, so the web engine sees genuine events."""

import json
import subprocess


class XInput:
    def __init__(self, display, window, page):
        self.env = {"DISPLAY": display.name, "PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"}
        self.display = display
        self.window = str(window.id)
        self.page = page

    def _xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=10)

    def click(self, selector, button=1):
        """Clicks the middle of the first element matching the selector, once it is there."""
        self.click_at(*self.centre(selector), button=button)

    def centre(self, selector):
        """The middle of the first element matching the selector, in window coordinates."""
        self.page.wait_for(f"document.querySelector({json.dumps(selector)}) !== null")
        return self.page.evaluate(
            f"(() => {{ const r = document.querySelector({json.dumps(selector)}).getBoundingClientRect();"
            " return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]; })()")

    def click_at(self, x, y, button=1):
        self._xdotool("windowfocus", "--sync", self.window)
        self._xdotool("mousemove", "--window", self.window, str(x), str(y))
        self._xdotool("click", str(button))

    def keys(self, *chords):
        """Presses key chords such as 'ctrl+shift+a' or 'Tab'."""
        self._xdotool("windowfocus", "--sync", self.window)
        self._xdotool("key", "--delay", "30", *chords)

    def type(self, text):
        self.display.map_characters(text)
        self._xdotool("windowfocus", "--sync", self.window)
        self._xdotool("type", "--delay", "20", text)
