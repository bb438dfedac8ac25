"""The run every compositor with a layer shell gives (sway, KWin): the cover on the overlay
layer above the panel, laid exactly over the output at any scale, out of the task list; the
about box and the disclaimer box centred on the output at the output's scale; the end, with
the desktop as it was.

A compositor's test class mixes `LayerShellScenario` into a `CompositorTestCase` and says,
as data, what differs: its limits, the program it runs, the key that closes the about box at
a fractional scale. Its desktop gives `screenshot`, `wait_still`, `click`, `key`, `windows`,
`logical_size`, `set_scale` and `scale`.
"""

from PIL import ImageChops

from vorlix_e2e import (ABOUT_POINTS, ABOUT_SIZE, DISCLAIMER_SIZE, VORLIX, same_picture, save_artifacts,
                        wait_turned, wait_until)


def difference(before, shot):
    """The bounds of what differs between two pictures, or None."""
    return ImageChops.difference(before, shot).getbbox()


class LayerShellScenario:
    """The shared cases; each compositor's class sets the data below."""

    # The name the pictures of a run are kept under.
    name = "layer-shell"
    # How long the turned picture may take to come, and any other state.
    flip_timeout = 30
    timeout = 20
    # The key that closes the about box after the run at a fractional scale.
    fractional_close_key = "Escape"

    def program(self):
        return VORLIX

    def tearDown(self):
        if self.d.scale != 1:
            self.d.set_scale(1)

    def program_windows(self, run):
        """The program's windows in the task list."""
        return [w for w in self.d.windows() if w[0] == run.pid]

    def wait_flip(self, run, before, tag):
        return wait_turned(run, before, self.d.screenshot, tag, timeout=self.flip_timeout)

    def wait_box(self, run, before, fits, what):
        """The still screen and the bounds of what differs from `before` in it, once that is a
        box whose (width, height) `fits`."""
        last = [None]

        def box():
            if not run.running:
                self.fail(f"vorlix ended early ({run.returncode}) waiting for {what}: {run.stderr()}")
            last[0] = difference(before, self.d.screenshot())
            return last[0] and fits((last[0][2] - last[0][0], last[0][3] - last[0][1]))
        seen = lambda: f"what differs from the desktop before the run within {last[0]}"  # noqa: E731
        wait_until(box, timeout=self.timeout, what=what, seen=seen)
        shot = self.d.wait_still(timeout=self.timeout)
        bounds = difference(before, shot)
        return shot, bounds

    def assertBoxCentred(self, run, before, size, tag, what):
        """Waits for a box of `size` (form pixels) at the output's scale, then checks that it is
        centred on the output."""
        scale = self.d.scale
        # At a fractional scale the compositor rounds the box's size to whole device pixels.
        slack = 0 if float(scale).is_integer() else 1
        wanted = (size[0] * scale, size[1] * scale)

        def fits(got):
            return abs(got[0] - wanted[0]) <= slack and abs(got[1] - wanted[1]) <= slack
        shot, bounds = self.wait_box(run, before, fits, f"{what}, a box of {wanted} device pixels")
        save_artifacts(tag, box=shot)
        self.assertIsNotNone(bounds, f"{what}: the screen shows the desktop as before")
        left, top, right, bottom = bounds
        self.assertTrue(fits((right - left, bottom - top)), f"{what}: {bounds} once still, not {wanted}")
        self.assertLessEqual(abs((left + right) - before.width), 2, f"{what} not centred: {left}, {right}")
        self.assertLessEqual(abs((top + bottom) - before.height), 2, f"{what} not centred: {top}, {bottom}")

    def assertDesktopAsBefore(self, before):
        wait_until(lambda: same_picture(self.d.screenshot(), before), timeout=self.timeout,
                   what="the desktop as before the run",
                   seen=lambda: f"a difference within {difference(before, self.d.screenshot())}")

    def whole_run(self, scale, end_flip, close_key, tag):
        if scale != 1:
            self.d.set_scale(scale)
        before = self.d.wait_still(timeout=self.timeout)
        self.assertEqual(before.size, (self.d.width, self.d.height), "pictures are in device pixels")
        run = self.d.start_program([self.program()], name="vorlix")
        try:
            shot = self.wait_flip(run, before, tag)
            save_artifacts(tag, before=before, flip=shot)
            self.assertEqual(self.program_windows(run), [], "a window of the program is in the task list")
            end_flip()
            self.assertBoxCentred(run, before, ABOUT_SIZE, tag + "-about", "the about box")
            self.assertEqual(self.program_windows(run), [], "the about box is in the task list")
            self.d.key(close_key)
            self.assertEqual(run.wait(timeout=self.timeout), 0, run.stderr())
        finally:
            run.stop()
        # Nothing of the desktop was changed.
        self.assertDesktopAsBefore(before)

    def test_whole_run_the_cover_lies_above_the_panel_and_a_click_ends_it(self):
        w, h = self.d.logical_size()
        self.whole_run(1, lambda: self.d.click(w // 5, h // 3), "Escape", f"{self.name}-scale1")

    def test_fractional_scale_one_picture_pixel_per_device_pixel(self):
        self.whole_run(1.5, lambda: self.d.key("x"), self.fractional_close_key, f"{self.name}-scale1.5")

    def test_disclaimer_comes_above_the_about_box_and_takes_the_keys(self):
        tag = f"{self.name}-disclaimer"
        before = self.d.wait_still(timeout=self.timeout)
        run = self.d.start_program([self.program()], name="vorlix-disclaimer")
        try:
            self.wait_flip(run, before, tag)
            self.d.key("x")
            self.assertBoxCentred(run, before, ABOUT_SIZE, tag + "-about", "the about box")
            w, h = self.d.logical_size()
            x, y = ABOUT_POINTS["disclaimer"]
            self.d.click((w - ABOUT_SIZE[0]) // 2 + x, (h - ABOUT_SIZE[1]) // 2 + y)
            self.assertBoxCentred(run, before, DISCLAIMER_SIZE, tag + "-box", "the disclaimer box")
            self.assertEqual(self.program_windows(run), [], "the disclaimer box is in the task list")
            # Escape closes the disclaimer, then the about box, and the run ends.
            self.d.key("Escape")
            self.assertBoxCentred(run, before, ABOUT_SIZE, tag + "-back", "the about box alone again")
            self.d.key("Escape")
            self.assertEqual(run.wait(timeout=self.timeout), 0, run.stderr())
        finally:
            run.stop()
        self.assertDesktopAsBefore(before)
