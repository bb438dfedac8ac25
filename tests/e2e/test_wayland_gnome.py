"""A whole run on GNOME Shell as a Wayland compositor: the grab through the desktop portal, the
full-screen cover above the top bar, the click, the about box and the end."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from vorlix_e2e import (ABOUT_SIZE, VORLIX, asymmetric_pattern, describe_mismatch, require_program,
                        same_picture, save_artifacts, turnings, wait_until)

import wayland_desktop
from desktop import DesktopUnavailable
from PIL import ImageChops, ImageDraw


class OnGnomeShell(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        require_program()
        try:
            # The user's own desktop: a background picture that no turning maps onto itself.
            cls.d = wayland_desktop.GnomeShell(1280, 800, background=asymmetric_pattern(1280, 800)).__enter__()
        except DesktopUnavailable as e:
            raise unittest.SkipTest(str(e))

    @classmethod
    def tearDownClass(cls):
        cls.d.__exit__(None, None, None)

    def clock_box(self, image, name):
        """The part of `image` turned by `name` where the top bar's clock shows."""
        w, h, bar = image.width, image.height, self.d.bar_height
        left, right = w // 2 - 120, w // 2 + 120
        return {
            "mirrored": (w - right, 0, w - left, bar),
            "flipped": (left, h - bar, right, h),
            "turned": (w - right, h - bar, w - left, h),
        }[name]

    def matches(self, before, shown, minute_passed):
        """True when `shown` is one of the turnings of `before`; the clock alone may differ
        when a minute went by in between."""
        for name, picture in turnings(before).items():
            if same_picture(picture, shown):
                return True
            if minute_passed:
                a, b = picture.copy(), shown.copy()
                for img in (a, b):
                    ImageDraw.Draw(img).rectangle(self.clock_box(before, name), fill=(0, 0, 0))
                if same_picture(a, b):
                    return True
        return False

    def wait_flip(self, run, before, since, tag):
        last = [None]

        def shown():
            if not run.running:
                self.fail(f"vorlix ended early ({run.returncode}): {run.stderr()}")
            last[0] = self.d.screenshot()
            return self.matches(before, last[0], time.strftime("%H:%M") != since)
        try:
            # Qt and the shell both draw with llvmpipe here: slow on a loaded machine.
            wait_until(shown, timeout=60, interval=0.5, what="the turned-over screen")
        except TimeoutError:
            paths = save_artifacts(tag, before=before, shown=last[0])
            self.fail(f"not a turning of the desktop ({describe_mismatch(before, last[0])}); see {paths}\n"
                      f"{run.stderr()}")
        return last[0]

    def below_bar(self, image):
        return image.crop((0, self.d.bar_height, image.width, image.height))

    def assertBoxCentred(self, before, size, tag):
        """Waits for a box of `size` and checks it is centred on the output below the top bar,
        where GNOME places dialogs: the top bar itself changes as the box takes the focus."""
        under = self.below_bar(before)

        def box():
            diff = ImageChops.difference(under, self.below_bar(self.d.screenshot())).getbbox()
            return diff if diff and diff[2] - diff[0] >= size[0] - 4 else None
        wait_until(box, timeout=30, interval=0.5, what=f"a box of {size}")
        shot = self.d.wait_still(settle=1.0, timeout=30)
        save_artifacts(tag, box=shot)
        left, top, right, bottom = ImageChops.difference(under, self.below_bar(shot)).getbbox()
        self.assertLessEqual(abs((left + right) - before.width), 2, (left, right))
        self.assertLessEqual(abs((top + bottom) - under.height), 2, (top, bottom))
        return right - left, bottom - top

    def test_whole_run_the_cover_lies_above_the_top_bar_and_a_click_ends_it(self):
        before = self.d.wait_still(settle=1.0, timeout=30)
        since = time.strftime("%H:%M")
        run = self.d.start_program([VORLIX], name="vorlix")
        try:
            flip = self.wait_flip(run, before, since, "gnome")
            save_artifacts("gnome", before=before, flip=flip)
            # The portal's picture file is gone again.
            self.assertEqual([n for n in os.listdir(self.d.home) if n.startswith("Screenshot")], [])
            self.d.click(self.d.width // 5, self.d.height // 3)
            width, height = self.assertBoxCentred(before, ABOUT_SIZE, "gnome-about")
            # The box as the desktop frames it: its own size and the title bar drawn around it.
            self.assertGreaterEqual((width, height), ABOUT_SIZE)
            self.d.key("Escape")
            self.assertEqual(run.wait(timeout=30), 0, run.stderr())
        finally:
            run.stop()
        # Nothing of the desktop was changed.
        wait_until(lambda: same_picture(self.below_bar(self.d.screenshot()), self.below_bar(before)),
                   timeout=20, what="the desktop as before")


if __name__ == "__main__":
    unittest.main()
