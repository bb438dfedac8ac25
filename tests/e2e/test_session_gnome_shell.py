"""The whole run on GNOME Shell on X11, with the checks every desktop shares."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import session_checks


class OnGnomeShell(session_checks.SessionRun):
    session = "gnome-shell"


if __name__ == "__main__":
    unittest.main(verbosity=2)
