"""The whole run on i3 with polybar in place of i3bar, with the checks every desktop shares."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import session_checks


class OnI3WithPolybar(session_checks.SessionRun):
    session = "i3-polybar"


if __name__ == "__main__":
    unittest.main(verbosity=2)
