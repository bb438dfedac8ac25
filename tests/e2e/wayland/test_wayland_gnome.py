"""A whole run on GNOME Shell as a Wayland compositor: the grab through the desktop portal, the
full-screen cover above the top bar on the primary monitor, the click, the about box and the
end; with two monitors, each of them primary in turn."""

import os
import sys
import time
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from vorlix_e2e import (ABOUT_SIZE, VORLIX, CompositorTestCase, asymmetric_pattern, describe_mismatch,
                        same_picture, save_artifacts, turnings, wait_until)

import wayland_desktop
from PIL import ImageChops, ImageDraw

FIRST, SECOND = "Meta-0", "Meta-1"


class OnGnomeShell(CompositorTestCase):

    @classmethod
    def open_desktop(cls):
        # The user's own desktop: a background picture that no turning maps onto itself,
        # on a large monitor and a smaller one to its right.
        return wayland_desktop.GnomeShell(1280, 800, background=asymmetric_pattern(1280, 800),
                                          more_monitors=[(800, 600)])

    def tearDown(self):
        self.d.make_primary(FIRST)

    def bar_box(self, size, name, left, right):
        """Columns `left` to `right` of the top bar on a monitor of `size`, once turned by `name`."""
        w, h, bar = size[0], size[1], self.d.bar_height
        return {
            "mirrored": (w - right, 0, w - left, bar),
            "flipped": (left, h - bar, right, h),
            "turned": (w - right, h - bar, w - left, h),
        }[name]

    def clock_box(self, size, name):
        """Where the top bar's clock shows on a monitor of `size`, once turned by `name`."""
        return self.bar_box(size, name, size[0] // 2 - 120, size[0] // 2 + 120)

    def indicator_box(self, size, name):
        """Where the shell shows that a remote-desktop session is on: the tests' own input is
        such a session, and its indicator comes and goes in the shell's own time."""
        return self.bar_box(size, name, size[0] - 130, size[0] - 45)

    def matches(self, before, shown, minute_passed):
        """True when `shown` is one of the turnings of `before`; the shell's indicator of the
        tests' input may differ, and the clock when a minute went by in between."""
        for name, picture in turnings(before).items():
            if same_picture(picture, shown):
                return True
            a, b = picture.copy(), shown.copy()
            for img in (a, b):
                ImageDraw.Draw(img).rectangle(self.indicator_box(before.size, name), fill=(0, 0, 0))
                if minute_passed:
                    ImageDraw.Draw(img).rectangle(self.clock_box(before.size, name), fill=(0, 0, 0))
            if same_picture(a, b):
                return True
        return False

    def whole_run(self, primary, tag, click=True):
        """Vorlix on the desktop with `primary` as the primary monitor; a click on the cover ends
        the flip, or with `click` false a key (the about box then comes up on the monitor that
        holds the pointer, and is not looked for)."""
        self.d.make_primary(primary)
        wait_until(lambda: self.d.monitors()[primary][4], timeout=20, what=f"{primary} to be primary")
        monitors = self.d.monitors()
        x, y, w, h, _ = monitors[primary]
        area = (x, y, x + w, y + h)
        others = [(m[0], m[1], m[0] + m[2], m[1] + m[3]) for name, m in monitors.items() if name != primary]
        bar = (x, y + self.d.bar_height, x + w, y + h)

        # The minute before the picture: the clock in it shows this one or a later one.
        since = time.strftime("%H:%M")
        before = self.d.wait_still(settle=1.0, timeout=30)
        run = self.d.start_program([VORLIX], name="vorlix")
        try:
            last = [None]

            def flipped():
                if not run.running:
                    self.fail(f"vorlix ended early ({run.returncode}): {run.stderr()}")
                last[0] = self.d.screenshot()
                return self.matches(before.crop(area), last[0].crop(area), time.strftime("%H:%M") != since)
            try:
                # Qt and the shell both draw with llvmpipe here: slow on a loaded machine.
                wait_until(flipped, timeout=60, interval=0.5, what="the turned-over screen")
            except TimeoutError:
                paths = save_artifacts(tag, before=before, shown=last[0])
                self.fail(f"not a turning of {primary} "
                          f"({describe_mismatch(before.crop(area), last[0].crop(area))}); see {paths}\n"
                          f"{run.stderr()}")
            save_artifacts(tag, before=before, flip=last[0])
            # The whole primary monitor and nothing else: the others show what they showed.
            for box in others:
                self.assertTrue(same_picture(before.crop(box), last[0].crop(box)), f"{box} changed")
            # The portal's picture file is gone again.
            self.assertEqual([n for n in os.listdir(self.d.home) if n.startswith("Screenshot")], [])

            if not click:
                self.d.key("x")
                wait_until(lambda: same_picture(self.d.screenshot().crop(bar), before.crop(bar)), timeout=30,
                           interval=0.5, what="the cover to go")
                self.d.key("Escape")
                self.assertEqual(run.wait(timeout=30), 0, run.stderr())
                return
            self.d.click(x + w // 5, y + h // 3)
            # The box, centred on the monitor below the top bar, where GNOME places dialogs; the
            # top bar itself changes as the box takes the focus.
            under = before.crop(bar)

            def box():
                # The cover gone, a box of about the about box's size is all that differs.
                diff = ImageChops.difference(under, self.d.screenshot().crop(bar)).getbbox()
                return diff if diff and ABOUT_SIZE[0] - 4 <= diff[2] - diff[0] <= ABOUT_SIZE[0] + 40 else None
            try:
                wait_until(box, timeout=30, interval=0.5, what="the about box")
            except TimeoutError:
                paths = save_artifacts(tag, no_box=self.d.screenshot())
                self.fail(f"no about box after the click; see {paths}\n{run.stderr()[-5000:]}")
            shot = self.d.wait_still(settle=1.0, timeout=30)
            save_artifacts(tag, about=shot)
            left, top, right, bottom = ImageChops.difference(under, shot.crop(bar)).getbbox()
            self.assertLessEqual(abs((left + right) - under.width), 2, (left, right))
            self.assertLessEqual(abs((top + bottom) - under.height), 2, (top, bottom))
            # The box as the desktop frames it: its own size and the title bar drawn around it.
            self.assertGreaterEqual((right - left, bottom - top), ABOUT_SIZE)
            self.d.key("Escape")
            self.assertEqual(run.wait(timeout=30), 0, run.stderr())
        finally:
            run.stop()
        # Nothing of the desktop was changed.
        wait_until(lambda: same_picture(self.d.screenshot().crop(bar), under), timeout=20,
                   what="the desktop as before")

    def test_super_during_the_flip_ends_the_run(self):
        # The overview shows the real desktop and the cover among the windows; the run cannot
        # keep its place there, so it ends as a click ends it, with the about box.
        self.d.make_primary(FIRST)
        wait_until(lambda: self.d.monitors()[FIRST][4], timeout=20, what=f"{FIRST} to be primary")
        x, y, w, h, _ = self.d.monitors()[FIRST]
        area = (x, y, x + w, y + h)
        since = time.strftime("%H:%M")
        before = self.d.wait_still(settle=1.0, timeout=30)
        run = self.d.start_program([VORLIX], name="vorlix")
        try:
            wait_until(lambda: self.matches(before.crop(area), self.d.screenshot().crop(area),
                                            time.strftime("%H:%M") != since),
                       timeout=60, interval=0.5, what="the turned-over screen")
            self.d.key("Super_L")
            wait_until(self.d.overview_active, timeout=20, what="the overview")
            shown = self.d.wait_still(settle=1.0, timeout=30)
            save_artifacts("gnome-super", overview=shown)
            self.assertTrue(run.running, run.stderr())
            # The overview closed, the about box is what shows, and Escape ends the program.
            self.d.key("Escape")
            wait_until(lambda: not self.d.overview_active(), timeout=20, what="the overview to close")
            shot = self.d.wait_still(settle=1.0, timeout=30)
            save_artifacts("gnome-super", after=shot)
            self.assertFalse(self.matches(before.crop(area), shot.crop(area), True),
                             "the cover is back after the overview")
            self.d.key("Escape")
            self.assertEqual(run.wait(timeout=30), 0, run.stderr())
        finally:
            run.stop()

    def test_whole_run_the_cover_lies_above_the_top_bar_and_a_click_ends_it(self):
        self.whole_run(FIRST, "gnome")

    def test_the_monitor_gnome_calls_primary_is_covered(self):
        # FIXME: Mutter's virtual pointer moves onto a window of the second monitor, but its
        # buttons do not reach the window there; a key ends the flip instead.
        self.whole_run(SECOND, "gnome-second", click=False)


if __name__ == "__main__":
    unittest.main()
