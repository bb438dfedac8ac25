"""A whole run on KDE Plasma's KWin: the grab through KWin's screenshot service, the cover
above the panel, the task list, the about box, the end; the output Plasma puts first; and the
error box when KWin refuses."""

import os
import sys
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from vorlix_e2e import (ABOUT_SIZE, APP_TITLE, VORLIX, CompositorTestCase, asymmetric_pattern, same_picture,
                        save_artifacts, turnings, wait_until)

import kwin_desktop
import layer_shell


BUILD = os.environ.get("VORLIX_BUILD") or os.path.dirname(VORLIX)
# KWin's two outputs, side by side; the first is primary until a test says otherwise.
FIRST, SECOND = "Virtual-0", "Virtual-1"


class OnKWin(layer_shell.LayerShellScenario, CompositorTestCase):

    name = "kwin"
    # KWin draws with llvmpipe: slower than sway's pixman, more so on a loaded machine.
    flip_timeout = 60
    timeout = 30
    # The about box comes with the focus on Close, which the space bar presses.
    fractional_close_key = "space"

    @classmethod
    def open_desktop(cls):
        # Sides that divide by 3, so that at scale 1.5 the logical size is whole. The user's
        # own picture on each output, one that no turning maps onto itself and that tells the
        # outputs apart; windows would change their frames as the program takes the keyboard
        # and gives it back.
        return kwin_desktop.KWin(BUILD, os.environ.get("KWIN_TOOL"), 1278, 798, outputs=2,
                                 wallpaper=[asymmetric_pattern(1278, 798, seed) for seed in (0, 1)])

    def program(self):
        # The installed copy, which KWin knows by its desktop entry.
        return self.d.program

    def tearDown(self):
        super().tearDown()
        if self.d.output != FIRST:
            self.d.output = FIRST
            self.d.set_primary(FIRST)

    def test_the_output_covered_is_the_first_in_plasmas_order(self):
        self.d.set_primary(SECOND)
        first = self.d.wait_still(timeout=self.timeout)
        self.d.output = SECOND
        before = self.d.wait_still(timeout=self.timeout)
        run = self.d.start_program([self.program()], name="vorlix-second")
        try:
            shot = self.wait_flip(run, before, "kwin-second")
            save_artifacts("kwin-second", before=before, flip=shot)
            self.d.output = FIRST
            self.assertTrue(same_picture(self.d.screenshot(), first), "the other output was touched")
            self.d.output = SECOND
            self.d.key("x")
            self.assertBoxCentred(run, before, ABOUT_SIZE, "kwin-second-about", "the about box on the second output")
            self.d.key("Escape")
            self.assertEqual(run.wait(timeout=self.timeout), 0, run.stderr())
        finally:
            run.stop()

    def test_program_kwin_does_not_know_gets_the_error_box_not_a_black_cover(self):
        # The program as built, with no installed desktop entry naming it: KWin refuses it
        # the screenshot, and the user is told so.
        before = self.d.wait_still(timeout=self.timeout)
        run = self.d.start_program([VORLIX], name="vorlix-uninstalled")
        try:
            shot, (left, top, right, bottom) = self.wait_box(run, before, lambda size: size[0] >= 100,
                                                             "the error box, at least 100 pixels wide")
            save_artifacts("kwin-refused", before=before, error=shot)
            self.assertFalse(any(same_picture(p, shot) for p in turnings(before).values()))
            # A box of a message's size, with the desktop still showing round it, and a window
            # of the task list as any other message box.
            self.assertLess((right - left) * (bottom - top), shot.width * shot.height // 4)
            self.assertIn(APP_TITLE, [title for _, _, title in self.program_windows(run)])
            # Once it is read, the flip screen comes, holding no picture, and ends as ever.
            self.d.key("Return")
            wait_until(lambda: layer_shell.difference(before, self.d.screenshot()) == (0, 0) + before.size,
                       timeout=self.timeout, what="the flip screen over the whole output",
                       seen=lambda: f"a difference within {layer_shell.difference(before, self.d.screenshot())}")
            self.d.key("x")
            self.assertBoxCentred(run, before, ABOUT_SIZE, "kwin-refused-about", "the about box")
            self.d.key("Escape")
            self.assertEqual(run.wait(timeout=self.timeout), 0, run.stderr())
        finally:
            run.stop()


if __name__ == "__main__":
    unittest.main()
