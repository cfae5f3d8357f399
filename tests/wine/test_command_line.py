"""The command line in a Windows console: brenvik-zezo.com answers the commands
itself, with their output and exit codes, and hands a start without a command to the
window program."""

import os
import subprocess
import unittest

from wine_desktop import WINDOW_PROGRAM, WineDesktopTestCase, wait_for

CONSOLE_PROGRAM = os.environ["ZEZO_CONSOLE_PROGRAM"]


class CommandLineInAConsole(WineDesktopTestCase):
    def command(self, *arguments, program=CONSOLE_PROGRAM):
        """Exit code, standard output and standard error (Wine's own lines left out), as text."""
        result = subprocess.run(["wine", program, *arguments], env=self.desktop.env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        out = result.stdout.decode("utf-8").replace("\r\n", "\n")
        err = "".join(line for line in result.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
                      .splitlines(keepends=True) if "wine32" not in line and "multiarch" not in line)
        return result.returncode, out, err

    def test_commands_answer_with_their_output_and_exit_codes(self):
        self.assertEqual(self.command("--version"), (0, "brenvik-zezo 1.1.0\n", ""))
        code, out, err = self.command("status")
        self.assertEqual((code, out.splitlines()[0], err), (2, "not connected", ""))
        code, out, err = self.command("frob")
        self.assertEqual((code, out), (1, ""))
        self.assertIn("Usage: brenvik-zezo", err)
        # A name outside the system's ANSI code page reaches the command as typed and
        # comes back in UTF-8; the window program (which scripts may call by its full
        # name) reads it as typed too.
        for program in (CONSOLE_PROGRAM, WINDOW_PROGRAM):
            code, out, err = self.command("upload", "C:\\nowhere\\Zezo-åsa-ŝ-€.json", program=program)
            self.assertEqual(code, 4, program)
            self.assertIn("Zezo-åsa-ŝ-€.json", out + err, program)
        self.assertEqual(self.desktop.processes(WINDOW_PROGRAM), [])

    def test_a_start_without_a_command_opens_the_window(self):
        # Wine gives the started program this one's output pipes (Windows gives it no
        # handle): output is not waited for here.
        started = subprocess.run(["wine", CONSOLE_PROGRAM], env=self.desktop.env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        self.assertEqual(started.returncode, 0)
        wait_for(lambda: self.desktop.processes(WINDOW_PROGRAM), what="the window program")
        self.desktop.dismiss_engine_message()


if __name__ == "__main__":
    unittest.main()
