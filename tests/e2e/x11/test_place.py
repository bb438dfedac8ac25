"""The flip screen keeps its place, or the run ends, on the plain desktop (openbox and tint2)."""

import os
import subprocess
import sys
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from place_checks import PlaceChecks
from vorlix_e2e import DesktopTestCase, asymmetric_pattern, desktop, wait_until


class OnOpenbox(PlaceChecks, DesktopTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.d.paint_root(asymmetric_pattern(cls.d.width, cls.d.height, seed=16))
        # Another program's window, for the switcher to pick.
        cls.xlogo = subprocess.Popen(["xlogo", "-geometry", "200x160+600+300"], env=cls.d.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.addClassCleanup(desktop.stop_process, cls.xlogo)
        cls.logo = wait_until(lambda: (cls.d.find_windows(cls="^xlogo$", only_visible=True) or [None])[0],
                              timeout=15, what="the xlogo window")

    def other_window(self):
        return self.logo


if __name__ == "__main__":
    unittest.main(verbosity=2)
