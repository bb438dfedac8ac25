"""The whole run on MATE (marco with its compositor, two panels), with the checks every desktop shares."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import session_checks


class OnMate(session_checks.SessionRun):
    session = "mate"


if __name__ == "__main__":
    unittest.main(verbosity=2)
