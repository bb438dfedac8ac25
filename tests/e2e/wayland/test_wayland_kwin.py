"""A whole run on KDE Plasma's KWin: the grab through KWin's screenshot service, the cover
above the panel, the task list, the about box, the end; and the error box when KWin refuses."""

import os
import sys
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from vorlix_e2e import (ABOUT_POINTS, ABOUT_SIZE, DISCLAIMER_SIZE, VORLIX, CompositorTestCase,
                        asymmetric_pattern, same_picture, save_artifacts, turnings, wait_turned, wait_until)

import kwin_desktop
from PIL import ImageChops

BUILD = os.environ.get("VORLIX_BUILD") or os.path.dirname(VORLIX)
APP_TITLE = "Vorlix - by Marbrin Software, Inc."
# KWin's two outputs, side by side; the first is primary until a test says otherwise.
FIRST, SECOND = "Virtual-0", "Virtual-1"


class OnKWin(CompositorTestCase):

    @classmethod
    def open_desktop(cls):
        # Sides that divide by 3, so that at scale 1.5 the logical size is whole. The user's
        # own picture on each output, one that no turning maps onto itself and that tells the
        # outputs apart; windows would change their frames as the program takes the keyboard
        # and gives it back.
        return kwin_desktop.KWin(BUILD, os.environ.get("KWIN_TOOL"), 1278, 798, outputs=2,
                                 wallpaper=[asymmetric_pattern(1278, 798, seed) for seed in (0, 1)])

    def tearDown(self):
        if self.d.scale != 1:
            self.d.set_scale(1)
        if self.d.output != FIRST:
            self.d.output = FIRST
            self.d.set_primary(FIRST)

    def program_windows(self, run):
        return [w for w in self.d.windows() if w[0] == run.pid]

    def wait_flip(self, run, before, tag):
        return wait_turned(run, before, self.d.screenshot, tag, timeout=40)

    def wait_box(self, run, before, smallest):
        """The bounds of the program's box once one at least `smallest` pixels wide is up."""
        def box():
            if not run.running:
                self.fail(f"vorlix ended early ({run.returncode}): {run.stderr()}")
            diff = ImageChops.difference(before, self.d.screenshot()).getbbox()
            return diff if diff and diff[2] - diff[0] >= smallest else None
        wait_until(box, timeout=30, what="a box of the program")
        shot = self.d.wait_still(timeout=30)
        return shot, ImageChops.difference(before, shot).getbbox()

    def assertCentred(self, bounds, picture):
        left, top, right, bottom = bounds
        self.assertLessEqual(abs((left + right) - picture.width), 2, (left, right))
        self.assertLessEqual(abs((top + bottom) - picture.height), 2, (top, bottom))

    def whole_run(self, scale, end_flip, end_about, tag):
        if scale != 1:
            self.d.set_scale(scale)
        before = self.d.wait_still(timeout=30)
        self.assertEqual(before.size, (self.d.width, self.d.height), "pictures are in device pixels")
        run = self.d.start_program([self.d.program], name="vorlix")
        try:
            shot = self.wait_flip(run, before, tag)
            save_artifacts(tag, before=before, flip=shot)
            self.assertEqual(self.program_windows(run), [], "a window of the program is in the task list")
            end_flip()
            # The about box, centred on the output, at the output's scale.
            box, bounds = self.wait_box(run, before, ABOUT_SIZE[0] - 4)
            save_artifacts(tag, about=box)
            self.assertCentred(bounds, before)
            self.assertEqual(self.program_windows(run), [], "the about box is in the task list")
            self.d.key(end_about)
            self.assertEqual(run.wait(timeout=30), 0, run.stderr())
        finally:
            run.stop()
        # Nothing of the desktop was changed.
        wait_until(lambda: same_picture(self.d.screenshot(), before), timeout=20, what="the desktop as before")

    def test_whole_run_the_cover_lies_above_the_panel_and_a_click_ends_it(self):
        w, h = self.d.logical_size()
        self.whole_run(1, lambda: self.d.click(w // 5, h // 3), "Escape", "kwin-scale1")

    def test_fractional_scale_one_picture_pixel_per_device_pixel(self):
        # The about box comes with the focus on Close, which the space bar presses.
        self.whole_run(1.5, lambda: self.d.key("x"), "space", "kwin-scale1.5")

    def test_disclaimer_comes_above_the_about_box_and_takes_the_keys(self):
        before = self.d.wait_still(timeout=30)
        run = self.d.start_program([self.d.program], name="vorlix-disclaimer")
        try:
            self.wait_flip(run, before, "kwin-disclaimer")
            self.d.key("x")
            self.wait_box(run, before, ABOUT_SIZE[0] - 4)
            w, h = self.d.logical_size()
            x, y = ABOUT_POINTS["disclaimer"]
            self.d.click((w - ABOUT_SIZE[0]) // 2 + x, (h - ABOUT_SIZE[1]) // 2 + y)
            box, bounds = self.wait_box(run, before, DISCLAIMER_SIZE[0] - 4)
            save_artifacts("kwin-disclaimer", box=box)
            self.assertCentred(bounds, before)
            self.assertEqual((bounds[2] - bounds[0], bounds[3] - bounds[1]), DISCLAIMER_SIZE)
            self.assertEqual(self.program_windows(run), [], "the disclaimer box is in the task list")
            # Escape closes the disclaimer, then the about box, and the run ends.
            self.d.key("Escape")
            def about_again():
                left, _, right, _ = ImageChops.difference(before, self.d.screenshot()).getbbox()
                return right - left < DISCLAIMER_SIZE[0]
            wait_until(about_again, timeout=30, what="the disclaimer box to go")
            self.d.key("Escape")
            self.assertEqual(run.wait(timeout=30), 0, run.stderr())
        finally:
            run.stop()

    def test_the_output_covered_is_the_first_in_plasmas_order(self):
        self.d.set_primary(SECOND)
        first = self.d.wait_still(timeout=30)
        self.d.output = SECOND
        before = self.d.wait_still(timeout=30)
        run = self.d.start_program([self.d.program], name="vorlix-second")
        try:
            shot = self.wait_flip(run, before, "kwin-second")
            save_artifacts("kwin-second", before=before, flip=shot)
            self.d.output = FIRST
            self.assertTrue(same_picture(self.d.screenshot(), first), "the other output was touched")
            self.d.output = SECOND
            self.d.key("x")
            _, bounds = self.wait_box(run, before, ABOUT_SIZE[0] - 4)
            self.assertCentred(bounds, before)
            self.d.key("Escape")
            self.assertEqual(run.wait(timeout=30), 0, run.stderr())
        finally:
            run.stop()

    def test_program_kwin_does_not_know_gets_the_error_box_not_a_black_cover(self):
        # The program as built, with no installed desktop entry naming it: KWin refuses it
        # the screenshot, and the user is told so.
        before = self.d.wait_still(timeout=30)
        run = self.d.start_program([VORLIX], name="vorlix-uninstalled")
        try:
            shot, (left, top, right, bottom) = self.wait_box(run, before, 100)
            save_artifacts("kwin-refused", before=before, error=shot)
            self.assertFalse(any(same_picture(p, shot) for p in turnings(before).values()))
            # A box of a message's size, with the desktop still showing round it, and a window
            # of the task list as any other message box.
            self.assertLess((right - left) * (bottom - top), shot.width * shot.height // 4)
            self.assertIn(APP_TITLE, [title for _, _, title in self.program_windows(run)])
            # Once it is read, the flip screen comes, holding no picture, and ends as ever.
            self.d.key("Return")
            wait_until(lambda: ImageChops.difference(before, self.d.screenshot()).getbbox() == (0, 0) + before.size,
                       timeout=30, what="the flip screen")
            self.d.key("x")
            self.wait_box(run, before, ABOUT_SIZE[0] - 4)
            self.d.key("Escape")
            self.assertEqual(run.wait(timeout=30), 0, run.stderr())
        finally:
            run.stop()


if __name__ == "__main__":
    unittest.main()
