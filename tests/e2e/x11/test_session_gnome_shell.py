"""The whole run on GNOME Shell on X11, with the checks every desktop shares."""

import os
import sys
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

import session_checks


class OnGnomeShell(session_checks.SessionRun):
    session = "gnome-shell"

    def test_keys_reach_the_flip_screen(self):
        # Here the flip screen is a window the window manager leaves alone (it shows urgent
        # banners over full-screen windows), so the program gives it the keyboard itself.
        self.short_run(dismiss_with_key=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
