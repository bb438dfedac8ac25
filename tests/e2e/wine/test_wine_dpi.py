"""Under Wine at 144 dpi (150 %): the flip stays one picture pixel per screen
pixel, while the about and disclaimer boxes grow with the scale."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_e2e import (ABOUT_POINTS, ABOUT_SIZE, ABOUT_TITLE, DISCLAIMER_SIZE,  # noqa: E402
                      DISCLAIMER_TITLE, WineTestCase, check_asymmetric, save_artifacts)

DPI = 144


class ScaledDesktopUnderWine(WineTestCase):
    dpi = DPI
    wallpaper_seed = 17

    def assertScaled(self, window, design, what):
        scale = DPI / 96.0
        for axis, got, size in zip("xy", window.client_size, design):
            self.assertLessEqual(abs(got - size * scale), 2.0,
                                 f"{what} client {window.client_size} is not {design} scaled "
                                 f"by {scale:g} along {axis}")

    def test_flip_is_exact_and_boxes_grow(self):
        self.assertEqual(self.d.windows().dpi, DPI)
        before = self.d.wait_still()
        check_asymmetric(self, before)
        with self.start() as run:
            run.wait_flip()
            run.wait_flip_painted(before)
            about, snap = run.dismiss_flip()
            save_artifacts("wine-about-144dpi", screen=self.d.screenshot())
            self.assertScaled(about, ABOUT_SIZE, "the about box")
            self.assertLabelHeights(about, DPI / 96.0)
            self.assertCentred(about, snap)
            run.click_client(about, [round(v * DPI / 96) for v in ABOUT_POINTS["disclaimer"]])
            disclaimer, snap = run.wait_active(DISCLAIMER_TITLE)
            save_artifacts("wine-disclaimer-144dpi", screen=self.d.screenshot())
            self.assertScaled(disclaimer, DISCLAIMER_SIZE, "the disclaimer box")
            self.assertCentred(disclaimer, snap)
            self.d.key("Escape")
            run.wait_for("the disclaimer box to close", lambda s: not s.titled(DISCLAIMER_TITLE))
            self.assertTrue(run.snapshot().titled(ABOUT_TITLE))
            self.assertEqual(run.close_about(), 0, run.prog.stderr()[-2000:])


if __name__ == "__main__":
    unittest.main(verbosity=2)
