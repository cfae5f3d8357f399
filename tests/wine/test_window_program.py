"""The window program under Wine, which has no WebView2 runtime: one message says
what is missing; then the program ends, or, in background mode, goes on as the
background program with its icon."""

import unittest

from wine_desktop import BACKGROUND_PROGRAM, WINDOW_PROGRAM, WineDesktopTestCase, wait_for


class WindowProgramWithoutEngine(WineDesktopTestCase):
    def test_says_what_is_missing_and_ends(self):
        program = self.desktop.start(WINDOW_PROGRAM)
        self.desktop.dismiss_engine_message()
        self.assertNotEqual(program.wait(30), 0)
        self.assertEqual(self.desktop.processes(BACKGROUND_PROGRAM), [])
        self.assertIsNone(self.desktop.tray())

    def test_goes_on_in_the_background_when_the_settings_say_so(self):
        self.desktop.write_settings(runInBackground=True, startAtLogin=False)
        program = self.desktop.start(WINDOW_PROGRAM)
        self.desktop.dismiss_engine_message()
        program.wait(30)
        wait_for(self.desktop.tray, what="the background program's icon")
        self.assertEqual(len(self.desktop.processes(BACKGROUND_PROGRAM)), 1)
        self.assertEqual(self.desktop.processes(WINDOW_PROGRAM), [])


if __name__ == "__main__":
    unittest.main()
