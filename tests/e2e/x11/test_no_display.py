"""Without an X display Vorlix says so in one line and fails."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from vorlix_e2e import VORLIX, desktop, require_program


def unused_display():
    # The first display number with no socket and no lock file, which is a
    # display nobody is serving.
    return f":{next(desktop.free_display_numbers(first=90))}"


class NoDisplay(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        require_program()

    def run_without_x(self, display):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        if display is not None:
            env["DISPLAY"] = display
        # A session normally has a runtime folder; without one some libraries
        # add warnings of their own that are not the program's message.
        with tempfile.TemporaryDirectory() as runtime:
            os.chmod(runtime, 0o700)
            env["XDG_RUNTIME_DIR"] = runtime
            return subprocess.run([VORLIX], env=env, stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, timeout=30)

    def test_fails_with_one_line_on_stderr(self):
        for label, display in [("DISPLAY unset", None),
                               ("DISPLAY names no server", unused_display())]:
            with self.subTest(label, display=display):
                r = self.run_without_x(display)
                # A crash (a negative status, killed by a signal) is no answer either.
                self.assertGreater(r.returncode, 0, f"exit status {r.returncode} "
                                   f"without a display; stderr {r.stderr!r}")
                lines = r.stderr.splitlines()
                self.assertEqual(len(lines), 1, f"stderr was {r.stderr!r}")
                self.assertTrue(lines[0].strip(), "the one stderr line is empty")


if __name__ == "__main__":
    unittest.main(verbosity=2)
