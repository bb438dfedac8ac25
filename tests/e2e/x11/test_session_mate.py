"""The whole run on MATE (marco with its compositor, two panels), with the checks every desktop shares."""

import os
import sys
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

import session_checks


class OnMate(session_checks.SessionRun):
    session = "mate"

    def test_nothing_of_the_flip_stays_over_runs(self):
        # A compositor repaints what a window leaves when it goes; marco's once left pieces
        # of the turned picture behind, more with every run. Nothing stays, run after run.
        d, box = self.d, self.monitor.box
        self.assertTrue(d.compositor(), "marco is not compositing")
        self.wait_for_new_minute()
        d.activate(d.terminal())
        before = self.shot("runs-0", d.wait_still(box, timeout=15))
        for n in range(1, 4):
            self.short_run(dismiss_with_key=n == 2)
            after = self.shot(f"runs-{n}", d.wait_still(box, timeout=15))
            self.assertNoTraces(before, after, f"after run {n} of 3")


if __name__ == "__main__":
    unittest.main(verbosity=2)
