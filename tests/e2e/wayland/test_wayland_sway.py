"""A whole run on sway, a wlroots compositor: the cover, the task list, the about box, the end."""

import os
import shutil
import sys
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from vorlix_e2e import (ABOUT_POINTS, ABOUT_SIZE, DISCLAIMER_SIZE, QT_SETTINGS, VORLIX, CompositorTestCase,
                        EnvironmentStandIn, asymmetric_pattern, environment_of, same_picture, save_artifacts,
                        turnings, wait_turned, wait_until)

import wayland_desktop
from PIL import ImageChops

APP_TITLE = "Vorlix - by Marbrin Software, Inc."

# Outputs the cover must lay its picture on one to one, as (width, height, scale, transform):
# the sizes and scales where a column once slipped, others beside them (1.2 and 4/3 are no
# 256ths, the unit in which wlroots states its scales), and turned outputs (sway's "90" turns
# the output clockwise, which is wl_output's 270).
EXACT_COVERS = [
    (2560, 1440, 1.5, "normal"),
    (1280, 800, 1.75, "normal"),
    (2560, 1440, 1.75, "normal"),
    (2880, 1800, 1.75, "normal"),
    (1366, 768, 1.25, "normal"),
    (1920, 1080, 1.2, "normal"),
    (1366, 768, 1.3333334, "normal"),
    (1280, 800, 1, "90"),
    (1280, 800, 1.75, "90"),
    (1366, 768, 1.5, "180"),
]


class OnSway(CompositorTestCase):

    @classmethod
    def open_desktop(cls):
        # Sides that divide by 3, so that at scale 1.5 the output's logical size is whole
        # and a screenshot holds exactly its device pixels.
        return wayland_desktop.Sway(1278, 798, xwayland=True)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Something of the user's own on the screen: a terminal with a line of text.
        cls.terminal = cls.d.start_program(
            ["foot", "--", "sh", "-c", "printf 'Vorlix on sway: a terminal, top left\\n'; exec sleep 600"],
            name="foot")
        cls.addClassCleanup(cls.terminal.stop)
        wait_until(lambda: any(v.get("app_id") == "foot" for v in cls.d.views()), timeout=20,
                   what="the terminal window")

    def tearDown(self):
        self.d.set_scale(1)

    def program_views(self, run):
        return [v for v in self.d.views() if v.get("pid") == run.pid]

    def wait_flip(self, run, before, tag):
        return wait_turned(run, before, self.d.screenshot, tag, timeout=20)

    def assertBoxCentred(self, before, size, tag):
        """Waits for a box of `size` (form pixels, at scale 1) centred on the output."""
        def box():
            diff = ImageChops.difference(before, self.d.screenshot()).getbbox()
            return diff if diff and diff[2] - diff[0] >= size[0] - 4 else None
        wait_until(box, timeout=15, what=f"a box of {size}")
        shot = self.d.wait_still()
        left, top, right, bottom = ImageChops.difference(before, shot).getbbox()
        save_artifacts(tag, box=shot)
        self.assertLessEqual(abs((left + right) - before.width), 2, (left, right))
        self.assertLessEqual(abs((top + bottom) - before.height), 2, (top, bottom))
        return right - left, bottom - top

    def assertAboutBoxCentred(self, before, tag):
        self.assertBoxCentred(before, ABOUT_SIZE, tag + "-about")

    def whole_run(self, scale, end_flip, tag):
        self.d.set_scale(scale)
        before = self.d.wait_still()
        run = self.d.start_program([VORLIX], name="vorlix")
        try:
            shot = self.wait_flip(run, before, tag)
            save_artifacts(tag, before=before, flip=shot)
            self.assertEqual(self.program_views(run), [], "a window of the program is in the task list")
            end_flip()
            self.assertAboutBoxCentred(before, tag)
            self.assertEqual(self.program_views(run), [], "the about box is in the task list")
            self.d.key("Escape")
            self.assertEqual(run.wait(timeout=15), 0, run.stderr())
        finally:
            run.stop()
        # Nothing of the desktop was changed.
        wait_until(lambda: same_picture(self.d.screenshot(), before), timeout=10, what="the desktop as before")

    def test_whole_run_the_cover_lies_above_the_panel_and_a_click_ends_it(self):
        w, h = self.d.logical_size()
        self.whole_run(1, lambda: self.d.click(w // 5, h // 3), "sway-scale1")

    def test_fractional_scale_one_picture_pixel_per_device_pixel(self):
        self.whole_run(1.5, lambda: self.d.key("x"), "sway-scale1.5")

    def test_cover_is_exact_to_the_device_pixel_at_every_size_scale_and_turning(self):
        # A picture that shows a column or row slipped anywhere, on a workspace that the
        # terminal leaves bare; the output's own pixels are the judge, as grim scales its
        # pictures at some of these sizes.
        self.d.set_background(asymmetric_pattern(997, 613))
        home = next(w["name"] for w in self.d.swaymsg("-t", "get_workspaces") if w["focused"])
        self.d.swaymsg("workspace", "bare")
        try:
            for width, height, scale, transform in EXACT_COVERS:
                tag = f"sway-exact-{width}x{height}@{scale}-{transform}"
                with self.subTest(size=(width, height), scale=scale, transform=transform):
                    self.d.set_output(width, height, scale, transform)
                    before = self.d.wait_still(take=self.d.raw_screenshot)
                    run = self.d.start_program([VORLIX], name="vorlix")
                    try:
                        wait_turned(run, before, self.d.raw_screenshot, tag, timeout=20)
                    finally:
                        run.stop()
        finally:
            self.d.set_output(self.d.width, self.d.height)
            self.d.set_background(None)
            self.d.swaymsg("workspace", home)

    def test_disclaimer_comes_above_the_about_box_and_takes_the_keys(self):
        before = self.d.wait_still()
        run = self.d.start_program([VORLIX], name="vorlix")
        try:
            self.wait_flip(run, before, "sway-disclaimer")
            self.d.key("x")
            self.assertAboutBoxCentred(before, "sway-disclaimer")
            w, h = self.d.logical_size()
            x, y = ABOUT_POINTS["disclaimer"]
            self.d.click((w - ABOUT_SIZE[0]) // 2 + x, (h - ABOUT_SIZE[1]) // 2 + y)
            self.assertEqual(self.assertBoxCentred(before, DISCLAIMER_SIZE, "sway-disclaimer-box"),
                             DISCLAIMER_SIZE)
            self.assertEqual(self.program_views(run), [], "the disclaimer box is in the task list")
            # Escape closes the disclaimer, then the about box, and the run ends.
            self.d.key("Escape")
            def about_again():
                left, _, right, _ = ImageChops.difference(before, self.d.screenshot()).getbbox()
                return right - left < DISCLAIMER_SIZE[0]
            wait_until(about_again, timeout=15, what="the disclaimer box to go")
            self.assertEqual(self.assertBoxCentred(before, ABOUT_SIZE, "sway-disclaimer-back"), ABOUT_SIZE)
            self.d.key("Escape")
            self.assertEqual(run.wait(timeout=15), 0, run.stderr())
        finally:
            run.stop()

    def test_a_links_opener_gets_the_users_environment_not_what_qt_was_told(self):
        # A user's own choice of Qt platforms, which the program overrides for itself only.
        opener = EnvironmentStandIn(self.d.tmp)
        before = self.d.wait_still()
        run = self.d.start_program([VORLIX], name="vorlix", extra_env={
            "PATH": opener.dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "QT_QPA_PLATFORM": "wayland;xcb"})
        try:
            given = environment_of(run.pid)
            self.wait_flip(run, before, "sway-opener")
            self.d.key("x")
            self.assertAboutBoxCentred(before, "sway-opener")
            w, h = self.d.logical_size()
            x, y = ABOUT_POINTS["web"]
            self.d.click((w - ABOUT_SIZE[0]) // 2 + x, (h - ABOUT_SIZE[1]) // 2 + y)
            seen = wait_until(opener.environments, timeout=10, what="xdg-open to be started by a click on the link")
            self.assertEqual({k: seen[0].get(k) for k in QT_SETTINGS}, {k: given.get(k) for k in QT_SETTINGS})
            self.d.key("Escape")
            self.assertEqual(run.wait(timeout=15), 0, run.stderr())
        finally:
            run.stop()

    def test_x11_grab_on_xwayland_is_an_error_not_a_black_cover(self):
        display = self.d.x_display()
        if not display:
            self.skipTest("sway runs no Xwayland here")
        before = self.d.wait_still()
        # Xwayland lets in only clients of the compositor's own user, who may not be able to
        # reach the build folder: a copy of the program goes where that user can.
        program = os.path.join(self.d.shared, "vorlix")
        shutil.copy(VORLIX, program)
        run = self.d.start_program(wayland_desktop.as_nobody([program]), name="vorlix-x11",
                                   extra_env={"WAYLAND_DISPLAY": None, "DISPLAY": display})
        try:
            # The error box comes first, as a window of its own; the flip screen is not up yet.
            def error_box():
                if not run.running:
                    self.fail(f"vorlix ended early ({run.returncode}): {run.stderr()}")
                return [v for v in self.d.views() if v.get("name") == APP_TITLE]
            wait_until(error_box, timeout=20, what="the error box")
            shot = self.d.wait_still()
            save_artifacts("sway-xwayland", error=shot)
            self.assertFalse(any(same_picture(p, shot) for p in turnings(before).values()))
            self.d.key("Return")
            # Then the flip screen, holding no picture; a key ends it, Escape the about box.
            wait_until(lambda: any(v.get("name") == "frmMain" for v in self.d.views()), timeout=15,
                       what="the flip screen")
            self.d.key("x")
            wait_until(lambda: any(v.get("name") == "About Vorlix" for v in self.d.views()), timeout=15,
                       what="the about box")
            self.d.key("Escape")
            self.assertEqual(run.wait(timeout=15), 0, run.stderr())
        finally:
            run.stop()


if __name__ == "__main__":
    unittest.main()
