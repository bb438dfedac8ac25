"""On a display Qt cannot draw on (8-bit colour-mapped), the program says so
in one line and ends before it touches anything."""

import os
import sys
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from vorlix_e2e import PROGRAM_CLASS, DesktopTestCase, holds_for, same_picture


class EightBitDesktop(DesktopTestCase):
    desktop_args = dict(width=640, height=480, depth=8)

    def test_ends_at_once_with_one_line_and_the_desktop_as_it_was(self):
        box = self.monitor.box
        before = self.d.wait_still(box)
        with self.start() as run:
            status = run.prog.wait(20)
            err = run.prog.stderr()
            self.assertGreater(status, 0, err)
            self.assertEqual(len(err.splitlines()), 1, f"stderr was {err!r}")
            self.assertIn("PseudoColor", err)
            self.assertTrue(all(self.d.dock_states().values()), "the panel was hidden")
            self.assertEqual(self.d.find_windows(cls=f"^{PROGRAM_CLASS[1]}$"), [])
            self.assertTrue(holds_for(lambda: same_picture(self.d.screenshot(box), before), 0.5),
                            "the screen changed")


if __name__ == "__main__":
    unittest.main(verbosity=2)
