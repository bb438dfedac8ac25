"""With two monitors only the primary one is flipped.

The desktop runs on Xorg's dummy driver so the monitors are real RandR
outputs, laid out as a person with a laptop and a bigger screen might have
them: a 1024x768 monitor on the left and the 1280x1024 primary on its right.
"""

import os
import sys
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from vorlix_e2e import (ABOUT_SIZE, ProgramAssertions, VorlixRun, asymmetric_pattern, check_asymmetric,
                        desktop, require_program, same_picture, save_artifacts, wait_until)

LEFT = (1024, 768, 0, 0)
PRIMARY = (1280, 1024, 1024, 0)


class TwoMonitors(ProgramAssertions, unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        require_program()
        cls.d = desktop.Desktop.dummy_monitors(outputs=[LEFT, PRIMARY], primary=1)
        try:
            cls.d.start()
        except desktop.DesktopUnavailable as e:
            raise unittest.SkipTest(f"no two-monitor desktop here: {e}")
        cls.addClassCleanup(cls.d.stop)
        cls.d.paint_root(asymmetric_pattern(cls.d.width, cls.d.height, seed=17))

    def test_only_the_primary_monitor_is_flipped(self):
        mons = {m.name: m for m in self.d.monitors()}
        primary = self.d.primary_monitor()
        left = next(m for m in mons.values() if not m.primary)
        self.assertEqual((primary.width, primary.height, primary.x, primary.y), PRIMARY)
        primary_docks = self.d.docks_on(primary)
        left_docks = self.d.docks_on(left)
        self.assertTrue(primary_docks and left_docks, "expected a panel on each monitor")

        shot = self.d.wait_still()
        before_left, before_primary = shot.crop(left.box), shot.crop(primary.box)
        check_asymmetric(self, before_primary)
        with VorlixRun(self.d) as run:
            wid = run.flip_window()
            info = self.d.window_info(wid)
            self.assertEqual((info.x, info.y, info.width, info.height),
                             (primary.x, primary.y, primary.width, primary.height),
                             "the flip window does not cover exactly the primary monitor")
            run.wait_flip_painted(before_primary, primary.box)
            now_left = self.d.screenshot(left.box)
            if not same_picture(now_left, before_left):
                paths = save_artifacts(f"left-{os.getpid()}", before=before_left, during=now_left)
                self.fail("the left monitor changed while the flip showed: " + ", ".join(paths))
            self.assertEqual({w: self.d.is_viewable(w) for w in primary_docks + left_docks},
                             {**{w: False for w in primary_docks},
                              **{w: True for w in left_docks}},
                             "only the primary monitor's panel should be hidden")

            about = run.dismiss_flip()
            info = self.d.window_info(about)
            self.assertEqual((info.width, info.height), ABOUT_SIZE)
            self.assertCentredOn(info, primary, "about box")
            wait_until(lambda: all(self.d.dock_states().values()), timeout=5,
                       what="every panel to be mapped again")
            self.assertEqual(run.close_about(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
