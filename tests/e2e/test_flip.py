"""Vorlix shows the primary monitor's own picture turned over, exactly."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from vorlix_e2e import (DesktopTestCase, asymmetric_pattern, check_asymmetric,
                        quantise_565, same_picture, save_artifacts, wait_until)

# With three equally likely turnings, nine starts all turning the same way
# would happen about once in 6500 runs; a program stuck on one turning fails.
STARTS = 9


class FlipShowsTheScreenTurned:
    """Shared by the true-colour and the 16-bit desktop below."""

    starts = 1

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.picture = cls.prepare(asymmetric_pattern(cls.d.width, cls.d.height, seed=3))
        cls.d.paint_root(cls.picture)

    @staticmethod
    def prepare(picture):
        return picture

    def one_start(self):
        """Start, check the flipped picture, end; return the turning seen."""
        box = self.monitor.box
        # The picture to compare with is what the screen showed right before
        # the start, panel included, because that is what a person saw.
        before = self.d.wait_still(box)
        check_asymmetric(self, before)
        with self.start() as run:
            turning = run.wait_flip_painted(before, box)
            # Parts of the screen bared again, away from its middle and its edges and
            # one pixel alone, are painted with the same turning as the whole.
            x, y, w, h = self.monitor.x, self.monitor.y, self.monitor.width, self.monitor.height
            for part in [(w // 3, h // 5, w // 9, h // 7), (w - 23, h - 41, 17, 29), (0, 0, 1, 1)]:
                self.d.run(["xrefresh", "-black", "-geometry",
                            f"{part[2]}x{part[3]}+{x + part[0]}+{y + part[1]}"], check=True)
            self.assertEqual(run.wait_flip_painted(before, box), turning,
                             "a part painted again shows another turning")
            self.assertEqual(run.finish(), 0, run.prog.stderr())

        def restored():
            now = self.d.screenshot(box)
            return now if same_picture(now, before) else None
        try:
            wait_until(restored, timeout=10, interval=0.2,
                       what="the desktop to look as it did before the start")
        except TimeoutError as e:
            paths = save_artifacts(f"restore-{os.getpid()}", before=before,
                                   after=self.d.screenshot(box))
            self.fail(f"{e}; pictures: {', '.join(paths)}")
        return turning

    def test_each_start_shows_an_exact_turning_of_the_screen(self):
        seen = []
        for i in range(self.starts):
            with self.subTest(start=i + 1):
                seen.append(self.one_start())
        if self.starts > 1 and len(seen) == self.starts:
            self.assertGreater(len(set(seen)), 1,
                               f"every one of {self.starts} starts turned the screen the "
                               f"same way: {seen}")


class TrueColourDesktop(FlipShowsTheScreenTurned, DesktopTestCase):
    # Odd sizes catch off-by-one errors in turning rows and columns.
    desktop_args = dict(width=1021, height=767, depth=24)
    starts = STARTS


class SixteenBitDesktop(FlipShowsTheScreenTurned, DesktopTestCase):
    desktop_args = dict(width=801, height=603, depth=16)
    starts = 1

    @staticmethod
    def prepare(picture):
        return quantise_565(picture)


class BareDesktop(FlipShowsTheScreenTurned, DesktopTestCase):
    # No window manager and no panel: nothing to hide, nobody to place windows.
    desktop_args = dict(width=640, height=480, depth=24, window_manager=False, panel=False)


class DesktopWithoutExtensions(FlipShowsTheScreenTurned, DesktopTestCase):
    # Like a remote display: no shared memory, and no RandR to name the monitors.
    desktop_args = dict(width=803, height=601, depth=24,
                        server_args=("-extension", "MIT-SHM", "-extension", "RANDR"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
