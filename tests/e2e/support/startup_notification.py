"""The desktop's side of X11 startup notification: the messages programs broadcast on
the root window (_NET_STARTUP_INFO_BEGIN, then _NET_STARTUP_INFO, 20 bytes each, the
text ended by a NUL), as a launcher reads them to end its busy cursor."""

import re
import select
import time

from Xlib import X, display as xdisplay

ID = re.compile(r'\bID=(?:"((?:[^"\\]|\\.)*)"|(\S+))')


class StartupNotifications:
    """Listens on the display's root window from the moment it is made."""

    def __init__(self, display_name):
        self.x = xdisplay.Display(display_name)
        self.x.screen().root.change_attributes(event_mask=X.PropertyChangeMask)
        self.x.sync()
        self.begin = self.x.intern_atom("_NET_STARTUP_INFO_BEGIN")
        self.more = self.x.intern_atom("_NET_STARTUP_INFO")
        self.partial = {}  # by sending window
        self.messages = []

    def close(self):
        self.x.close()

    def completed_ids(self):
        """The ids of the launches said to be over so far ("remove" messages)."""
        self._read()
        completed = []
        for message in self.messages:
            if message.startswith("remove:") and (found := ID.search(message)):
                completed.append(found.group(1).replace("\\", "") if found.group(1) is not None else found.group(2))
        return completed

    def wait_for_completion(self, startup_id, timeout=15):
        deadline = time.monotonic() + timeout
        while startup_id not in self.completed_ids():
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no end of the launch {startup_id!r}; messages: {self.messages}")
            select.select([self.x.fileno()], [], [], min(left, 0.1))

    def _read(self):
        while self.x.pending_events():
            event = self.x.next_event()
            if event.type != X.ClientMessage or event.client_type not in (self.begin, self.more):
                continue
            chunk = bytes(event.data[1])
            text = self.partial.get(event.window.id, b"") if event.client_type == self.more else b""
            text += chunk
            if b"\0" in text:
                self.messages.append(text.split(b"\0", 1)[0].decode("utf-8", "replace"))
                self.partial.pop(event.window.id, None)
            else:
                self.partial[event.window.id] = text
