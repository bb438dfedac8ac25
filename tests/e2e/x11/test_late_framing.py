"""The about and disclaimer boxes end centred, frame included, under a window manager that
frames a window first and puts it into its place inside the frame only a while later, as i3
does (late_framing_wm.cpp). Until then the frame shows no edge on the left or top, so a box
that measured it then and stopped at once ends off by the frame's edge."""

import os
import sys
import time
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from vorlix_e2e import (ABOUT_POINTS, DISCLAIMER_TITLE, DesktopTestCase, wait_until)


WM = os.environ.get("LATE_FRAMING_WM") or os.path.join(
    os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))),
    "build", "tests", "e2e", "x11", "late_framing_wm")


class UnderLateFraming(DesktopTestCase):
    desktop_args = dict(width=1280, height=800, depth=24, window_manager=False, panel=False)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if not os.access(WM, os.X_OK):
            raise RuntimeError(f"no window manager to test with at {WM}")
        # The client waits in its frame's corner for half a second, longer than any box
        # takes to measure its frame.
        cls.wm = cls.d.start_program([WM, "500"], name="late-framing-wm")
        wait_until(lambda: "ready" in cls.wm.stdout() or not cls.wm.running, timeout=10,
                   what="the window manager to start")
        if not cls.wm.running:
            raise RuntimeError(f"the window manager ended: {cls.wm.stderr()}")

    def assertCentredSoon(self, wid, what):
        # Framing takes half a second here, and the box's place is looked at for a moment
        # longer; after that it must not move again.
        time.sleep(2)
        self.assertFrameCentred(wid, what)
        x0, y0, _, _ = self.d.frame_box(wid)
        client = self.d.window_info(wid)
        self.assertEqual((client.x - x0, client.y - y0), (2, 20),
                         f"{what} is not in its place inside the frame")

    def test_boxes_end_centred_frame_included(self):
        with self.start() as run:
            about = run.dismiss_flip()
            with self.subTest("the about box"):
                self.assertCentredSoon(about, "the about box")
            run.click_client(about, ABOUT_POINTS["disclaimer"])
            disclaimer = run.wait_window(DISCLAIMER_TITLE)
            with self.subTest("the disclaimer box"):
                self.assertCentredSoon(disclaimer, "the disclaimer box")
            self.d.key("Escape")
            wait_until(lambda: not run.visible(DISCLAIMER_TITLE), timeout=5,
                       what="the disclaimer box to close")
            self.d.key("Escape")
            self.assertEqual(run.prog.wait(10), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
