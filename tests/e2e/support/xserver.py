"""A private Xvfb display and the few X queries the whole-app tests need."""

import os
import subprocess

import Xlib.error
from Xlib import X, Xatom, display as xdisplay, protocol


class VirtualDisplay:
    """Starts Xvfb on a free display number; stops it on close."""

    def __init__(self, width=1920, height=1080):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"
        self.x = xdisplay.Display(self.name)

    def close(self):
        self.x.close()
        self.process.terminate()
        self.process.wait(10)

    def _mapped_top_level(self):
        """(window, title) of each mapped top-level window; one destroyed while we look is skipped."""
        for window in self.x.screen().root.query_tree().children:
            try:
                if window.get_attributes().map_state == X.IsViewable:
                    yield window, window_title(self.x, window)
            except (Xlib.error.BadWindow, Xlib.error.BadDrawable):
                continue

    def find_window(self, title):
        """The top-level window with this title, or None."""
        return next((window for window, name in self._mapped_top_level() if name == title), None)

    def windows_titled(self, title):
        """Every mapped top-level window with this title."""
        return [window for window, name in self._mapped_top_level() if name == title]

    def viewable_windows(self):
        """Ids of the mapped top-level windows (menus and dialogs included)."""
        return sorted(window.id for window, _ in self._mapped_top_level())

    def map_characters(self, text):
        """Gives each character of the text that no key types a spare key code of its own,
        kept for the display's life. Left to xdotool, such a character gets a key code
        only for its press and loses it right after, and a window that reads the key
        map late (a busy one) finds no character on the key."""
        first = self.x.display.info.min_keycode
        rows = self.x.get_keyboard_mapping(first, self.x.display.info.max_keycode - first + 1)
        typed = {keysym for row in rows for keysym in row}
        spare = (first + index for index, row in enumerate(rows) if not any(row))
        for character in dict.fromkeys(text):
            if keysym_of(character) in typed:
                continue
            lower, upper = character.lower(), character.upper()
            levels = [lower, upper] if len(lower) == len(upper) == 1 else [character, character]
            row = [keysym_of(level) for level in levels]
            row += [0] * (len(rows[0]) - len(row))
            self.x.change_keyboard_mapping(next(spare), [row])
            typed.update(row)
        self.x.sync()

    def close_window(self, window):
        """What a window manager does when the user clicks the close button."""
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.x.flush()

    def geometry(self, window):
        """(x, y, width, height) of the window on the root window."""
        geometry = window.get_geometry()
        origin = window.translate_coords(self.x.screen().root, 0, 0)
        return (-origin.x, -origin.y, geometry.width, geometry.height)

    def icon_sizes(self, window):
        """(width, height) of each image in the window's _NET_WM_ICON."""
        prop = window.get_full_property(self.x.intern_atom("_NET_WM_ICON"), X.AnyPropertyType)
        values, sizes = list(prop.value) if prop else [], []
        while len(values) >= 2:
            width, height = values[0], values[1]
            sizes.append((width, height))
            values = values[2 + width * height:]
        return sorted(sizes)

    def pixels(self, window):
        """The window's content as raw pixels, to compare two looks."""
        geometry = window.get_geometry()
        return window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF).data

    def min_size(self, window):
        hints = window.get_wm_normal_hints()
        return (hints.min_width, hints.min_height)

    def screen_size(self):
        screen = self.x.screen()
        return (screen.width_in_pixels, screen.height_in_pixels)


def keysym_of(character):
    """The X key symbol for a character: Latin-1 ones are their code, others Unicode's."""
    code = ord(character)
    return code if 0x20 <= code <= 0x7E or 0xA0 <= code <= 0xFF else 0x01000000 | code


def window_title(x, window):
    utf8 = x.intern_atom("UTF8_STRING")
    prop = window.get_full_property(x.intern_atom("_NET_WM_NAME"), utf8)
    if prop is not None:
        return prop.value.decode("utf-8", "replace")
    prop = window.get_full_property(Xatom.WM_NAME, X.AnyPropertyType)
    return prop.value.decode("latin-1") if prop is not None else None
