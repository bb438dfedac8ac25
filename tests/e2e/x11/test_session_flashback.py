"""The whole run on GNOME Flashback (metacity and gnome-panel), with the checks every desktop shares."""

import os
import sys
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

import session_checks


class OnGnomeFlashback(session_checks.SessionRun):
    session = "flashback"


if __name__ == "__main__":
    unittest.main(verbosity=2)
