"""The whole run on KDE Plasma (kwin_x11 and plasmashell), with the checks every desktop shares."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import session_checks


class OnPlasma(session_checks.SessionRun):
    session = "plasma"


if __name__ == "__main__":
    unittest.main(verbosity=2)
