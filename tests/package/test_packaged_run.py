"""One whole run of the program as the Debian package installs it, on a virtual desktop
(Xvfb, openbox, tint2): the binary is the one unpacked from the package (VORLIX)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e", "harness"))

from vorlix_e2e import (ABOUT_POINTS, ABOUT_TITLE, DISCLAIMER_TITLE, FLIP_TITLE, VORLIX,  # noqa: E402
                        DesktopTestCase, asymmetric_pattern, wait_until)


class PackagedRun(DesktopTestCase):

    def test_whole_run(self):
        self.assertTrue(VORLIX.endswith("/usr/bin/vorlix"), f"not the packaged program: {VORLIX}")
        d, box = self.d, self.monitor.box
        d.paint_root(asymmetric_pattern(d.width, d.height, seed=3))
        before = d.wait_still(box, timeout=15)
        with self.start() as run:
            run.wait_flip_painted(before, box)
            about = run.dismiss_flip()
            run.click_client(about, ABOUT_POINTS["disclaimer"])
            run.wait_window(DISCLAIMER_TITLE)
            d.key("Escape")
            wait_until(lambda: not run.visible(DISCLAIMER_TITLE), timeout=5,
                       what="the disclaimer box to close")
            d.key("Escape")
            self.assertEqual(run.prog.wait(10), 0)
        self.assertFalse(run.visible(FLIP_TITLE) or run.visible(ABOUT_TITLE))


if __name__ == "__main__":
    unittest.main(verbosity=2)
