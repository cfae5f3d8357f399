"""The background program's notification-area icon under Wine, driven with X input:
its menu, "Quit", "Open" and a left click, and one instance."""

import unittest

from wine_desktop import BACKGROUND_PROGRAM, WINDOW_PROGRAM, WineDesktopTestCase, wait_for


class TrayIcon(WineDesktopTestCase):
    def setUp(self):
        super().setUp()
        self.desktop.write_settings(runInBackground=True, startAtLogin=False)
        self.background = self.desktop.start(BACKGROUND_PROGRAM)
        wait_for(self.desktop.tray, what="the icon")

    def choose(self, item):
        """Opens the icon's menu and clicks its first or second item."""
        menu = self.desktop.open_icon_menu()
        self.desktop.click(menu, 1, at=(0.5, 0.25 if item == "Open" else 0.75))

    def test_quit_ends_the_program_and_its_listener(self):
        self.choose("Quit")
        self.assertEqual(self.background.wait(30), 0)
        self.assertEqual(self.desktop.processes(BACKGROUND_PROGRAM), [])
        wait_for(lambda: not self.desktop.tray(), what="the icon to go")

    def test_open_hands_over_to_the_window_program_and_back(self):
        self.choose("Open")
        # The window program has the claim now (no engine under Wine: its message),
        # and in background mode hands it back.
        self.desktop.dismiss_engine_message()
        wait_for(lambda: self.desktop.processes(BACKGROUND_PROGRAM), what="the background program again")
        wait_for(self.desktop.tray, what="the icon again")
        self.assertEqual(self.desktop.processes(WINDOW_PROGRAM), [])
        # The program that serves the pipe now did not make it: a start still finds it.
        second = self.desktop.start(WINDOW_PROGRAM)
        self.assertEqual(second.wait(30), 0)
        self.desktop.dismiss_engine_message()
        wait_for(self.desktop.tray, what="the icon once more")

    def test_a_left_click_opens_the_window(self):
        self.desktop.click_icon(1)
        self.desktop.dismiss_engine_message()

    def test_a_second_start_shows_the_window_and_ends(self):
        second = self.desktop.start(WINDOW_PROGRAM)
        self.assertEqual(second.wait(30), 0)
        self.desktop.dismiss_engine_message()
        wait_for(self.desktop.tray, what="the icon again")
        self.assertEqual(len(self.desktop.processes(BACKGROUND_PROGRAM)), 1)


class OneInstance(WineDesktopTestCase):
    def test_two_starts_at_once_leave_one_owner(self):
        self.desktop.write_settings(runInBackground=True, startAtLogin=False)
        starts = [self.desktop.start(BACKGROUND_PROGRAM) for _ in range(2)]
        # One of them owns the claim; the other asks it to show the window and ends,
        # and the owner hands over to the window program (its message: no engine
        # here) and ends too. Two owners would never show the window.
        self.desktop.dismiss_engine_message()
        for start in starts:
            self.assertEqual(start.wait(30), 0)
        # In background mode the window program hands back to one background program.
        wait_for(lambda: not self.desktop.processes(WINDOW_PROGRAM), what="the window program to end")
        wait_for(self.desktop.tray, what="the icon again")
        self.assertEqual(len(self.desktop.processes(BACKGROUND_PROGRAM)), 1)


if __name__ == "__main__":
    unittest.main()
