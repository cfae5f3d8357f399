"""Start at login: the settings write the Run key's entry, and when Windows runs the
entries at login (here wineboot) the program starts in the background."""

import unittest

from wine_desktop import BACKGROUND_PROGRAM, WINDOW_PROGRAM, WineDesktopTestCase, wait_for


class StartAtLogin(WineDesktopTestCase):
    def test_the_run_entry_starts_the_background_program(self):
        self.desktop.write_settings(runInBackground=True, startAtLogin=True)
        # The window program writes the entry as it starts.
        program = self.desktop.start(WINDOW_PROGRAM)
        self.desktop.dismiss_engine_message()
        wait_for(lambda: self.desktop.login_entry(), what="the login entry")
        self.assertTrue(self.desktop.login_entry().endswith('brenvik-zezo.exe" --background'), self.desktop.login_entry())
        program.wait(30)

        self.desktop.log_in()
        wait_for(lambda: self.desktop.processes(BACKGROUND_PROGRAM), what="the background program")
        wait_for(self.desktop.tray, what="its icon")
        self.assertIsNone(self.desktop.window("Brenvik Zezo"))


if __name__ == "__main__":
    unittest.main()
