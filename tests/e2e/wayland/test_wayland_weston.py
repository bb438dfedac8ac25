"""On a Wayland compositor that gives programs no way to read the screen (weston): the error
box says why, instead of a black picture passed off as the desktop."""

import os
import sys
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from vorlix_e2e import VORLIX, CompositorTestCase, save_artifacts, wait_until
import wayland_desktop
from desktop import holds_for
from PIL import ImageChops

BACKGROUND = (0x5a, 0x3d, 0x7a)


class OnWeston(CompositorTestCase):

    @classmethod
    def open_desktop(cls):
        return wayland_desktop.Weston(1024, 768)

    def test_no_way_to_grab_shows_the_error_box_not_a_black_cover(self):
        before = self.d.screenshot()
        run = self.d.start_program([VORLIX], name="vorlix")
        try:
            def box():
                if not run.running:
                    self.fail(f"vorlix ended early ({run.returncode}): {run.stderr()}")
                return ImageChops.difference(before, self.d.screenshot()).getbbox()
            left, top, right, bottom = wait_until(box, timeout=20, what="a window of the program")
            shot = self.d.screenshot()
            save_artifacts("weston-error", before=before, error=shot)
            # A box of a message's size, with the desktop still showing round it: no cover yet,
            # and nothing black anywhere.
            self.assertLess((right - left) * (bottom - top), shot.width * shot.height // 4)
            colours = dict((c, n) for n, c in shot.getcolors(1 << 20))
            self.assertGreater(colours.get(BACKGROUND, 0), shot.width * shot.height // 2)
            self.assertLess(colours.get((0, 0, 0), 0), shot.width * shot.height // 100)
            # The error box waits for the user; the program is not stuck or gone.
            self.assertTrue(holds_for(lambda: run.running, duration=1.0))
        finally:
            run.stop()


if __name__ == "__main__":
    unittest.main()
