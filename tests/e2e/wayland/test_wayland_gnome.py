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

import gnome_shell_desktop
from PIL import ImageChops, ImageDraw

FIRST, SECOND = "Meta-0", "Meta-1"


class OnGnomeShell(CompositorTestCase):

    @classmethod
    def open_desktop(cls):
        # The user's own desktop: a background picture that no turning maps onto itself,
        # on a large monitor and a smaller one to its right.
        return gnome_shell_desktop.GnomeShell(1280, 800, background=asymmetric_pattern(1280, 800),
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

    def difference(self, picture, box):
        """The bounds of what differs between `picture` and the screen's `box` now."""
        return ImageChops.difference(picture, self.d.screenshot().crop(box)).getbbox()

    def make_primary(self, primary):
        """Makes `primary` the primary monitor; returns its box on the stage."""
        self.d.make_primary(primary)
        wait_until(lambda: self.d.monitors()[primary][4], timeout=30, what=f"{primary} to be primary",
                   seen=self.d.monitors)
        x, y, w, h, _ = self.d.monitors()[primary]
        return x, y, x + w, y + h

    def start_on(self, area, tag):
        """Vorlix started on the still desktop, once the monitor at `area` shows a turning of
        what it showed; returns the picture before, the run, and the turned screen."""
        # The minute before the picture: the clock in it shows this one or a later one.
        since = time.strftime("%H:%M")
        before = self.d.wait_still(settle=1.0, timeout=60)
        run = self.d.start_program([VORLIX], name="vorlix")
        last = [None]

        def flipped():
            if not run.running:
                self.fail(f"vorlix ended early ({run.returncode}): {run.stderr()}")
            last[0] = self.d.screenshot()
            return self.matches(before.crop(area), last[0].crop(area), time.strftime("%H:%M") != since)
        try:
            # Qt and the shell both draw with llvmpipe here: slow on a loaded machine.
            wait_until(flipped, timeout=90, interval=0.5, what="the turned-over screen")
        except TimeoutError:
            run.stop()
            paths = save_artifacts(tag, before=before, shown=last[0])
            self.fail(f"not a turning of the monitor at {area} "
                      f"({describe_mismatch(before.crop(area), last[0].crop(area))}); see {paths}\n"
                      f"{run.stderr()}")
        save_artifacts(tag, before=before, flip=last[0])
        return before, run, last[0]

    def whole_run(self, primary, tag, click=True):
        """Vorlix on the desktop with `primary` as the primary monitor; a click on the cover ends
        the flip, or with `click` false a key (the about box then comes up on the monitor that
        holds the pointer, and is not looked for)."""
        area = self.make_primary(primary)
        x, y, right, bottom = area
        w, h = right - x, bottom - y
        others = [(m[0], m[1], m[0] + m[2], m[1] + m[3]) for name, m in self.d.monitors().items() if name != primary]
        # The monitor below the top bar, which changes as a box takes the focus.
        bar = (x, y + self.d.bar_height, right, bottom)

        before, run, shown = self.start_on(area, tag)
        under = before.crop(bar)
        try:
            # The whole primary monitor and nothing else: the others show what they showed.
            for box in others:
                self.assertTrue(same_picture(before.crop(box), shown.crop(box)), f"{box} changed")
            # The portal's picture file is gone again.
            self.assertEqual([n for n in os.listdir(self.d.home) if n.startswith("Screenshot")], [])

            if not click:
                self.d.key("x")
                wait_until(lambda: same_picture(self.d.screenshot().crop(bar), under), timeout=60,
                           interval=0.5, what="the cover to go",
                           seen=lambda: f"a difference within {self.difference(under, bar)}")
                self.d.key("Escape")
                self.assertEqual(run.wait(timeout=30), 0, run.stderr())
                return
            self.d.click(x + w // 5, y + h // 3)
            # The box, centred on the monitor below the top bar, where GNOME places dialogs.
            last = [None]

            def box():
                # The cover gone, a box of about the about box's size is all that differs.
                last[0] = self.difference(under, bar)
                return last[0] and ABOUT_SIZE[0] - 4 <= last[0][2] - last[0][0] <= ABOUT_SIZE[0] + 40
            try:
                wait_until(box, timeout=60, interval=0.5, what="the about box")
            except TimeoutError:
                paths = save_artifacts(tag, no_box=self.d.screenshot())
                self.fail(f"no about box after the click, a difference within {last[0]} instead; see {paths}\n"
                          f"{run.stderr()[-5000:]}")
            shot = self.d.wait_still(settle=1.0, timeout=60)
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
        wait_until(lambda: same_picture(self.d.screenshot().crop(bar), under), timeout=30,
                   what="the desktop as before",
                   seen=lambda: f"a difference within {self.difference(under, bar)}")

    def test_super_during_the_flip_ends_the_run(self):
        # The overview shows the real desktop and the cover among the windows; the run cannot
        # keep its place there, so it ends as a click ends it, with the about box.
        area = self.make_primary(FIRST)
        before, run, _ = self.start_on(area, "gnome-super")
        try:
            self.d.key("Super_L")
            wait_until(self.d.overview_active, timeout=30, what="the overview", seen=lambda: "no overview")
            shown = self.d.wait_still(settle=1.0, timeout=60)
            save_artifacts("gnome-super", overview=shown)
            self.assertTrue(run.running, run.stderr())
            # The overview closed, the about box is what shows, and Escape ends the program.
            self.d.key("Escape")
            wait_until(lambda: not self.d.overview_active(), timeout=30, what="the overview to close",
                       seen=lambda: "the overview still open")
            shot = self.d.wait_still(settle=1.0, timeout=60)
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
