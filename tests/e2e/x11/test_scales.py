"""On a scaled desktop the flip screen is still the monitor's own pixels,
turned over one for one, and the about box grows with the scale."""

import math
import os
import sys
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from vorlix_e2e import (ABOUT_SIZE, PROGRAM_CLASS, DesktopTestCase, asymmetric_pattern,
                        check_asymmetric, holds_for, same_picture)

# (label, environment, Xft.dpi or None, the scale the desktop then has)
SCALES = [
    ("unscaled", {}, None, 1.0),
    ("QT_SCALE_FACTOR 1.25", {"QT_SCALE_FACTOR": "1.25"}, None, 1.25),
    ("QT_SCALE_FACTOR 1.5", {"QT_SCALE_FACTOR": "1.5"}, None, 1.5),
    ("QT_SCALE_FACTOR 1.75", {"QT_SCALE_FACTOR": "1.75"}, None, 1.75),
    ("QT_SCALE_FACTOR 2", {"QT_SCALE_FACTOR": "2"}, None, 2.0),
    ("QT_SCALE_FACTOR 3", {"QT_SCALE_FACTOR": "3"}, None, 3.0),
    ("Xft.dpi 144", {}, 144, 1.5),
    ("per-screen factor 1.5", {"QT_SCREEN_SCALE_FACTORS": "1.5"}, None, 1.5),
]

# Scale factors Qt reads as numbers but cannot show a window at: refused, in one line,
# before anything is touched.
UNUSABLE_SCALES = ["0", "-1", "1e-9", "1e9", "inf", "nan", "0.06", "16.5"]
# The ends of the range the program takes, and a setting that is no number at all,
# which Qt itself ignores: each a whole run.
USABLE_SCALES = ["0.0625", "16", "abc"]


# The about box's right-hand paragraph, in form pixels: the last label to lose
# its last line when the face that stands in for the classic one runs wide.
LAST_PARAGRAPH = (150, 168, 187, 57)


def ink_rows(picture):
    """The rows of a picture of dark text on a light ground that hold any text."""
    grey = picture.convert("L").point(lambda v: 255 if v < 160 else 0)
    width, height = grey.size
    return [y for y in range(height) if grey.crop((0, y, width, y + 1)).getbbox()]


class ScaledDesktop(DesktopTestCase):
    # A monitor of no usual size, on purpose: neither side is a whole number of
    # logical pixels at 1.5, which is where converting to logical pixels and
    # back used to lose one; and at 1.75 and at 3 each side, taken to logical
    # pixels and back with Qt's rounding, falls a device pixel short, so Qt's
    # backing store misses the last column, the last row and the corner.
    desktop_args = dict(width=1126, height=832, depth=24)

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
            # Painted over by another window and bared again, every device
            # pixel is painted again, the ones past Qt's reach too.
            self.d.run(["xrefresh", "-black"], check=True)
            run.wait_flip_painted(before, box)
            about = self.d.window_info(run.dismiss_flip())
            want = (ABOUT_SIZE[0] * scale, ABOUT_SIZE[1] * scale)
            # A logical pixel may round either way at each edge.
            self.assertLessEqual(abs(about.width - want[0]), 2, f"about box {about.width} wide")
            self.assertLessEqual(abs(about.height - want[1]), 2, f"about box {about.height} high")
            self.check_last_paragraph(about, scale)
            self.assertEqual(run.close_about(), 0, run.prog.stderr())
            self.assertEqual(run.prog.stderr(), "")

    def check_last_paragraph(self, about, scale):
        """The paragraph's last line shows whole: a line cut off by the label's
        fixed height would leave the tops of its letters along the label's
        bottom edge."""
        x, y, w, h = LAST_PARAGRAPH
        inside = (about.x + math.ceil(x * scale), about.y + math.ceil(y * scale),
                  about.x + math.floor((x + w) * scale), about.y + math.floor((y + h) * scale))
        rows = ink_rows(self.d.wait_still(inside))
        height = inside[3] - inside[1]
        self.assertTrue(rows, "the about box's last paragraph shows no text")
        edge = height - math.ceil(2 * scale)
        self.assertLess(rows[-1], edge,
                        f"text reaches row {rows[-1]} of the last paragraph's {height}: "
                        "its last line is cut")

    def test_a_scale_the_windows_cannot_be_shown_at_is_refused(self):
        box = self.monitor.box
        for value in UNUSABLE_SCALES:
            with self.subTest(QT_SCALE_FACTOR=value):
                before = self.d.wait_still(box)
                with self.start(env={"QT_SCALE_FACTOR": value}) as run:
                    status = run.prog.wait(20)
                    err = run.prog.stderr()
                    self.assertEqual(status, 1, err)
                    self.assertEqual(err.count("\n"), 1, f"stderr was {err!r}")
                    self.assertTrue(err.startswith(f"vorlix: QT_SCALE_FACTOR {value} "), err)
                    self.assertTrue(all(self.d.dock_states().values()), "the panel was hidden")
                    self.assertEqual(self.d.find_windows(cls=f"^{PROGRAM_CLASS[1]}$"), [])
                    self.assertTrue(holds_for(lambda: same_picture(self.d.screenshot(box), before), 0.5),
                                    "the screen changed")
        for value in USABLE_SCALES:
            with self.subTest(QT_SCALE_FACTOR=value), self.start(env={"QT_SCALE_FACTOR": value}) as run:
                run.wait_flip_settled()
                self.assertEqual(run.finish(), 0, run.prog.stderr())

    def test_the_flip_is_exact_and_the_boxes_grow_at_every_scale(self):
        for label, env, dpi, scale in SCALES:
            with self.subTest(label):
                self.one_run(env, dpi, scale)


if __name__ == "__main__":
    unittest.main(verbosity=2)
