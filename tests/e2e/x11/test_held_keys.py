"""A key held down repeats, but its repeats do not act on a window that
appeared after the key went down."""

import os
import sys
import time
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from vorlix_e2e import ABOUT_TITLE, FLIP_TITLE, DesktopTestCase, holds_for

# How long a key is held: well past the server's repeat delay, so that it
# repeats many times.
HOLD = 2.0


class HeldKeys(DesktopTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Without repeats from the server the test would prove nothing.
        assert "auto repeat:  on" in cls.d.run(["xset", "q"], check=True).stdout

    def hold(self, key):
        self.d.run(["xdotool", "keydown", key], check=True)
        self.addCleanup(self.d.run, ["xdotool", "keyup", key])
        time.sleep(HOLD)
        self.d.run(["xdotool", "keyup", key], check=True)

    def test_a_key_that_ends_the_flip_does_not_close_the_about_box(self):
        for key in ("Return", "space"):
            with self.subTest(key):
                with self.start() as run:
                    run.wait_flip_settled()
                    self.hold(key)
                    run.about_window()
                    self.assertTrue(holds_for(lambda: run.visible(ABOUT_TITLE), 1.0),
                                    f"{key} held past the flip closed the about box")
                    self.assertEqual(run.close_about(), 0, run.prog.stderr())

    def test_a_key_held_from_before_the_start_does_not_end_the_flip(self):
        self.d.run(["xdotool", "keydown", "a"], check=True)
        self.addCleanup(self.d.run, ["xdotool", "keyup", "a"])
        with self.start() as run:
            run.wait_flip_settled()
            self.assertTrue(holds_for(lambda: run.visible(FLIP_TITLE), HOLD),
                            "the repeats of a key held since before the start ended the flip")
            self.d.run(["xdotool", "keyup", "a"], check=True)
            self.assertTrue(holds_for(lambda: run.visible(FLIP_TITLE), 0.5))
            # A fresh press still ends it.
            self.d.key("a")
            self.assertEqual(run.finish(), 0, run.prog.stderr())


if __name__ == "__main__":
    unittest.main(verbosity=2)
