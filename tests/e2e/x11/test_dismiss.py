"""What ends the flip and what does not."""

import os
import sys
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from vorlix_e2e import (ABOUT_TITLE, FLIP_TITLE, DesktopTestCase, asymmetric_pattern,
                        holds_for)

# Anything that types a character counts as "I noticed"; a key press that
# types nothing does not.
ENDS_THE_FLIP = [
    ("mouse click", ("click",)),
    ("letter", ("key", "q")),
    ("digit", ("key", "7")),
    ("space", ("key", "space")),
    ("Enter", ("key", "Return")),
    ("Escape", ("key", "Escape")),
    ("Backspace", ("key", "BackSpace")),
    ("window manager close", ("wm-close",)),
]

LEAVES_THE_FLIP = [
    ("Shift alone", "Shift_L"),
    ("Control alone", "Control_L"),
    ("arrow key", "Left"),
    ("function key", "F5"),
]


class Dismissal(DesktopTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.d.paint_root(asymmetric_pattern(cls.d.width, cls.d.height, seed=7))

    def act(self, action):
        if action[0] == "click":
            # Off-centre, so a program that only reacts in some middle area fails.
            m = self.monitor
            self.d.click(m.x + m.width // 5, m.y + m.height // 3)
        elif action[0] == "key":
            self.d.key(action[1])
        else:
            self.d.wm_close(title=FLIP_TITLE)

    def start_flip(self):
        run = self.start()
        run.wait_flip_settled()
        return run

    def test_these_end_the_flip_and_bring_up_the_about_box(self):
        for label, action in ENDS_THE_FLIP:
            with self.subTest(label):
                with self.start_flip() as run:
                    self.act(action)
                    run.about_window()
                    self.assertFalse(run.visible(FLIP_TITLE), "flip window still shows")
                    self.assertEqual(run.close_about(), 0)

    def test_keys_that_type_nothing_leave_the_flip_up(self):
        for label, key in LEAVES_THE_FLIP:
            with self.subTest(label):
                with self.start_flip() as run:
                    self.d.key(key)
                    self.assertTrue(
                        holds_for(lambda: run.visible(FLIP_TITLE)
                                  and not run.visible(ABOUT_TITLE), duration=1.0),
                        f"{label} ({key}) ended the flip")
                    # The flip still ends normally afterwards.
                    run.dismiss_flip()
                    self.assertEqual(run.close_about(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
