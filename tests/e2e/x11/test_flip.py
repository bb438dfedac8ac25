"""Vorlix shows the primary monitor's own picture turned over, exactly."""

import array
import os
import struct
import subprocess
import sys
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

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


def ten_bit_screen(d):
    """The root window's pixels as the server holds them at 10 bits a channel: one row of
    (red, green, blue) triples per line, read with xwd, which passes them on unrounded."""
    data = subprocess.run(["xwd", "-root", "-silent"], env=d.env, capture_output=True,
                          check=True, timeout=30).stdout
    header = struct.unpack(">25I", data[:100])
    size, depth, width, height = header[0], header[3], header[4], header[5]
    order, bits, line, colours = header[7], header[11], header[12], header[19]
    masks = header[14:17]
    assert (depth, bits, masks) == (30, 32, (0x3FF00000, 0xFFC00, 0x3FF)), header
    words = array.array("I", data[size + colours * 12:size + colours * 12 + line * height])
    if (order == 0) != (sys.byteorder == "little"):
        words.byteswap()
    per_line = line // 4
    return [[(p >> 20 & 1023, p >> 10 & 1023, p & 1023) for p in words[y * per_line:y * per_line + width]]
            for y in range(height)]


def eight_bits(rows):
    """Each channel to the nearest of the 256 levels of an 8-bit channel."""
    return [[tuple((c * 255 + 511) // 1023 for c in p) for p in row] for row in rows]


def turned(rows):
    return {
        "mirrored": [row[::-1] for row in rows],
        "flipped": rows[::-1],
        "turned": [row[::-1] for row in rows[::-1]],
    }


class TenBitDesktop(DesktopTestCase):
    # The picture is taken at 8 bits a channel, as everywhere: at 10 bits a channel each
    # channel of the turned picture is the nearest 8-bit level to the screen's own. Read
    # back to 8 bits the turning is exact, the panel's smoothed text too, whose levels lie
    # between those of 8 bits; at 10 bits no channel is off by a whole 8-bit step.
    desktop_args = dict(width=401, height=301, depth=30)

    def test_the_turning_is_the_nearest_at_eight_bits_a_channel(self):
        self.d.paint_root(asymmetric_pattern(self.d.width, self.d.height, seed=3))
        self.d.wait_still()
        before = ten_bit_screen(self.d)
        in_between = sum(c % 4 != 0 and c % 4 != c // 256 for row in before for p in row for c in p)
        self.assertGreater(in_between, 0, "the screen holds no level that 8 bits cannot hold")
        wanted = {name: eight_bits(rows) for name, rows in turned(before).items()}
        last = {}
        with self.start() as run:
            run.flip_window()

            def shown():
                run._exited_early("the turned picture")
                last["now"] = ten_bit_screen(self.d)
                now = eight_bits(last["now"])
                return next((name for name, rows in wanted.items() if rows == now), None)
            try:
                name = wait_until(shown, timeout=20, interval=0.2,
                                  what="the screen read at 8 bits a channel to show a turning")
            except TimeoutError as e:
                now = eight_bits(last["now"])
                counts = {n: sum(a != b for ra, rb in zip(rows, now) for a, b in zip(ra, rb))
                          for n, rows in wanted.items()}
                self.fail(f"{e}; pixels that differ from each turning: {counts}")
            furthest = max(abs(a - b) for ra, rb in zip(turned(before)[name], last["now"])
                           for pa, pb in zip(ra, rb) for a, b in zip(pa, pb))
            self.assertLess(furthest, 4, "a channel is off by an 8-bit step or more, in 1023")
            self.assertEqual(run.finish(), 0, run.prog.stderr())


if __name__ == "__main__":
    unittest.main(verbosity=2)
