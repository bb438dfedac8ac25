"""On a scaled desktop the flip screen is still the monitor's own pixels,
turned over one for one, and the about box grows with the scale."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from vorlix_e2e import ABOUT_SIZE, DesktopTestCase, asymmetric_pattern, check_asymmetric

# (label, environment, Xft.dpi or None, the scale the desktop then has)
SCALES = [
    ("unscaled", {}, None, 1.0),
    ("QT_SCALE_FACTOR 1.25", {"QT_SCALE_FACTOR": "1.25"}, None, 1.25),
    ("QT_SCALE_FACTOR 1.5", {"QT_SCALE_FACTOR": "1.5"}, None, 1.5),
    ("QT_SCALE_FACTOR 1.75", {"QT_SCALE_FACTOR": "1.75"}, None, 1.75),
    ("QT_SCALE_FACTOR 2", {"QT_SCALE_FACTOR": "2"}, None, 2.0),
    ("Xft.dpi 144", {}, 144, 1.5),
    ("per-screen factor 1.5", {"QT_SCREEN_SCALE_FACTORS": "1.5"}, None, 1.5),
]


class ScaledDesktop(DesktopTestCase):
    # Neither side is a whole number of logical pixels at 1.5 or 1.75, which is
    # where converting to logical pixels and back used to lose one.
    desktop_args = dict(width=1024, height=768, depth=24)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.d.paint_root(asymmetric_pattern(cls.d.width, cls.d.height, seed=5))

    def set_dpi(self, dpi):
        if dpi is None:
            self.d.run(["xrdb", "-remove"], check=True)
        else:
            self.d.run(["xrdb", "-merge"], input=f"Xft.dpi: {dpi}\n", check=True)

    def one_run(self, env, dpi, scale):
        box = self.monitor.box
        self.set_dpi(dpi)
        self.addCleanup(self.set_dpi, None)
        before = self.d.wait_still(box)
        check_asymmetric(self, before)
        with self.start(env=env) as run:
            run.wait_flip_painted(before, box)
            info = self.d.window_info(run.flip_window())
            self.assertEqual((info.x, info.y, info.width, info.height), box,
                             "the flip screen is not the monitor exactly")
            about = self.d.window_info(run.dismiss_flip())
            want = (ABOUT_SIZE[0] * scale, ABOUT_SIZE[1] * scale)
            # A logical pixel may round either way at each edge.
            self.assertLessEqual(abs(about.width - want[0]), 2, f"about box {about.width} wide")
            self.assertLessEqual(abs(about.height - want[1]), 2, f"about box {about.height} high")
            self.assertEqual(run.close_about(), 0, run.prog.stderr())
            self.assertEqual(run.prog.stderr(), "")

    def test_the_flip_is_exact_and_the_boxes_grow_at_every_scale(self):
        for label, env, dpi, scale in SCALES:
            with self.subTest(label):
                self.one_run(env, dpi, scale)

    # At a scale of 3, 1024 device pixels are 341 logical ones and a third: a
    # buffer of whole logical pixels ends a column short of the monitor, so the
    # last column is painted from the picture itself.
    def test_a_scale_of_three_on_a_side_it_does_not_divide(self):
        self.one_run({"QT_SCALE_FACTOR": "3"}, None, 3.0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
