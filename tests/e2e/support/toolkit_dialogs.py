"""The dialogs the toolkit shows, read through the accessibility bus of a given session
bus, as a screen reader reads them: each showing dialog (GTK's by their role, wx's own
as modal frames) with its role, name and the names of its push buttons, as JSON on
standard output. Run as a program (the accessibility
library takes its bus once per process): toolkit_dialogs.py ADDRESS."""

import json
import os
import sys

DIALOG_ROLES = {"alert", "dialog", "file chooser"}


def buttons(node, found, depth=0):
    if depth > 40:
        return found
    if node.get_role_name() == "push button" and node.get_name():
        found.append(node.get_name())
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            buttons(child, found, depth + 1)
    return found


def main(address):
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    desktop = Atspi.get_desktop(0)
    dialogs = []
    for app_index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(app_index)
        for index in range(application.get_child_count() if application else 0):
            window = application.get_child_at_index(index)
            if window is None:
                continue
            states = window.get_state_set()
            if not states.contains(Atspi.StateType.SHOWING):
                continue
            if window.get_role_name() not in DIALOG_ROLES and not states.contains(Atspi.StateType.MODAL):
                continue
            dialogs.append({"role": window.get_role_name(), "name": window.get_name(), "buttons": buttons(window, [])})
    print(json.dumps(dialogs))


if __name__ == "__main__":
    main(sys.argv[1])
