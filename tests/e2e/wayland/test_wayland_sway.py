"""A whole run on sway, a wlroots compositor: the cover, the task list, the about box, the end;
the cover exact to the device pixel at every size, scale and turning; and the error box
where the program is run through Xwayland."""

import os
import shutil
import sys
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from vorlix_e2e import (ABOUT_POINTS, ABOUT_SIZE, ABOUT_TITLE, APP_TITLE, FLIP_TITLE, QT_SETTINGS, VORLIX,
                        CompositorTestCase, EnvironmentStandIn, asymmetric_pattern, environment_of, same_picture,
                        save_artifacts, turnings, wait_turned, wait_until)
from processes import holds_for

import layer_shell
import sway_desktop
from compositor import as_nobody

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


class OnSway(layer_shell.LayerShellScenario, CompositorTestCase):

    name = "sway"
    flip_timeout = 30
    timeout = 20

    @classmethod
    def open_desktop(cls):
        # Sides that divide by 3, so that at scale 1.5 the output's logical size is whole
        # and a screenshot holds exactly its device pixels.
        return sway_desktop.Sway(1278, 798, xwayland=True)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Something of the user's own on the screen: a terminal with a line of text. Its text
        # cursor is hidden: foot draws it hollow while the terminal lacks the keyboard, which
        # it has before a run and loses to the about box, beside the box.
        cls.terminal = cls.d.start_program(
            ["foot", "--", "sh", "-c",
             "printf 'Vorlix on sway: a terminal, top left\\n\\033[?25l'; exec sleep 600"],
            name="foot")
        cls.addClassCleanup(cls.terminal.stop)
        wait_until(lambda: any(app == "foot" for _, app, _ in cls.d.windows()), timeout=30,
                   what="the terminal window", seen=cls.d.windows)

    def titles(self):
        return [title for _, _, title in self.d.windows()]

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
                    before = self.d.wait_still(take=self.d.raw_screenshot, timeout=self.timeout)
                    run = self.d.start_program([VORLIX], name="vorlix")
                    try:
                        wait_turned(run, before, self.d.raw_screenshot, tag, timeout=self.flip_timeout)
                    finally:
                        run.stop()
        finally:
            self.d.set_output(self.d.width, self.d.height)
            self.d.set_background(None)
            self.d.swaymsg("workspace", home)

    def test_a_links_opener_gets_the_users_environment_not_what_qt_was_told(self):
        # A user's own choice of Qt platforms, which the program overrides for itself only.
        opener = EnvironmentStandIn(self.d.tmp)
        before = self.d.wait_still(timeout=self.timeout)
        run = self.d.start_program([VORLIX], name="vorlix", extra_env={
            "PATH": opener.dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "QT_QPA_PLATFORM": "wayland;xcb"})
        try:
            given = environment_of(run.pid)
            self.wait_flip(run, before, "sway-opener")
            self.d.key("x")
            self.assertBoxCentred(run, before, ABOUT_SIZE, "sway-opener", "the about box")
            w, h = self.d.logical_size()
            x, y = ABOUT_POINTS["web"]
            self.d.click((w - ABOUT_SIZE[0]) // 2 + x, (h - ABOUT_SIZE[1]) // 2 + y)
            seen = wait_until(opener.environments, timeout=self.timeout,
                              what="xdg-open to be started by a click on the link", seen=lambda: "no run of it")
            self.assertEqual({k: seen[0].get(k) for k in QT_SETTINGS}, {k: given.get(k) for k in QT_SETTINGS})
            self.d.key("Escape")
            self.assertEqual(run.wait(timeout=self.timeout), 0, run.stderr())
        finally:
            run.stop()

    def test_x11_grab_on_xwayland_is_an_error_not_a_black_cover(self):
        display = self.d.x_display()
        if not display:
            self.skipTest("sway runs no Xwayland here")
        before = self.d.wait_still(timeout=self.timeout)
        # Xwayland lets in only clients of the compositor's own user, who may not be able to
        # reach the build folder: a copy of the program goes where that user can.
        program = os.path.join(self.d.shared, "vorlix")
        shutil.copy(VORLIX, program)
        run = self.d.start_program(as_nobody([program]), name="vorlix-x11",
                                   extra_env={"WAYLAND_DISPLAY": None, "DISPLAY": display})

        def window(title):
            if not run.running:
                self.fail(f"vorlix ended early ({run.returncode}) waiting for {title!r}: {run.stderr()}")
            return title in self.titles()
        try:
            # The error box comes first, as a window of its own; the flip screen is not up yet.
            wait_until(lambda: window(APP_TITLE), timeout=self.timeout, what="the error box", seen=self.titles)
            shot = self.d.wait_still(timeout=self.timeout)
            save_artifacts("sway-xwayland", error=shot)
            self.assertFalse(any(same_picture(p, shot) for p in turnings(before).values()))
            self.d.key("Return")
            # Then the flip screen, holding no picture; a key ends it, Escape the about box.
            wait_until(lambda: window(FLIP_TITLE), timeout=self.timeout, what="the flip screen", seen=self.titles)
            # It waits for the user: Xwayland's screen is narrower than the output (its modes
            # come in widths of multiples of 8), and a full-screen window as wide as the
            # output still covers it.
            self.assertTrue(holds_for(lambda: window(FLIP_TITLE), 1.0),
                            f"the flip screen ended by itself; the windows are {self.titles()}")
            self.d.key("x")
            wait_until(lambda: window(ABOUT_TITLE), timeout=self.timeout, what="the about box", seen=self.titles)
            self.d.key("Escape")
            self.assertEqual(run.wait(timeout=self.timeout), 0, run.stderr())
        finally:
            run.stop()


if __name__ == "__main__":
    unittest.main()
