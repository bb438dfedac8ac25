"""The whole run on i3 with i3bar, with the checks every desktop shares."""

import os
import sys
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

import session_checks


class OnI3(session_checks.SessionRun):
    session = "i3"


if __name__ == "__main__":
    unittest.main(verbosity=2)
