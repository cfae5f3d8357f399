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

    def viewable_windows(self):
        """Ids of the mapped top-level windows (menus and dialogs included)."""
        return sorted(window.id for window, _ in self._mapped_top_level())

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


def window_title(x, window):
    utf8 = x.intern_atom("UTF8_STRING")
    prop = window.get_full_property(x.intern_atom("_NET_WM_NAME"), utf8)
    if prop is not None:
        return prop.value.decode("utf-8", "replace")
    prop = window.get_full_property(Xatom.WM_NAME, X.AnyPropertyType)
    return prop.value.decode("latin-1") if prop is not None else None
