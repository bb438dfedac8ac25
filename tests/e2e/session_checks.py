"""One whole run of Vorlix on a real desktop session, and the checks every
desktop must pass; each desktop's test file names its session and nothing more.

The session is started once per file.  One run goes from start to end, and
each check is a sub-test, so that a failing check does not hide the others.
"""

import datetime
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from vorlix_e2e import (ABOUT_POINTS, ABOUT_TITLE, DISCLAIMER_TITLE, FLIP_TITLE, PROGRAM_CLASS,
                        SKIP_STATES, ProgramAssertions, VorlixRun, differing_pixels,
                        require_program, same_picture, save_artifacts, turnings, wait_until)

import desktop  # noqa: E402  (found beside vorlix_e2e's path)
import sessions  # noqa: E402
from place_checks import PlaceChecks  # noqa: E402


class SessionRun(PlaceChecks, ProgramAssertions, unittest.TestCase):
    """Subclasses set `session` to a name in sessions.SESSIONS."""

    session = None

    @classmethod
    def setUpClass(cls):
        require_program()
        cls.d = sessions.start(cls.session)
        try:
            cls.d.start()
        except desktop.DesktopUnavailable as e:
            raise unittest.SkipTest(str(e))
        cls.addClassCleanup(cls.d.stop)
        cls.monitor = cls.d.primary_monitor()

    # -- helpers ----------------------------------------------------------------

    def other_window(self):
        return self.d.terminal()

    def other_windows(self):
        logo = self.d.find_windows(cls="^xlogo$")
        return logo[:1] + [self.d.terminal()]

    def shot(self, tag, image=None):
        """Keep a picture of the desktop for a person to look at."""
        image = image or self.d.screenshot()
        save_artifacts(f"{self.session}-{tag}", shot=image)
        return image

    def program_clients(self):
        """The program's windows in the window manager's client list."""
        return [w for w in self.d.window_ids("_NET_CLIENT_LIST")
                if self.d.strings(w, "WM_CLASS") == PROGRAM_CLASS]

    def assertOffTaskLists(self, when):
        # The desktop's task lists and switchers read the window manager's list and leave
        # out what asks to be skipped; a moment is allowed for states set after mapping.
        def listed():
            return [w for w in self.program_clients()
                    if not all(s in self.d.atoms(w, "_NET_WM_STATE") for s in SKIP_STATES)]
        try:
            wait_until(lambda: not listed(), timeout=3, interval=0.2)
        except TimeoutError:
            names = [self.d.strings(w, "WM_NAME") for w in listed()]
            self.fail(f"{when}: program windows without skip states in _NET_CLIENT_LIST: {names}")

    def assertFocused(self, wid, what):
        def has():
            return self.d.focused_window() == wid or self.d.active_window() == wid
        try:
            wait_until(has, timeout=5, interval=0.1)
        except TimeoutError:
            focus = self.d.focused_window()
            self.fail(f"{what} lacks the focus; it is on {focus} "
                      f"{self.d.strings(focus, 'WM_NAME') if focus else ''}")

    def wait_for_new_minute(self):
        # Panel clocks change on the minute; the run keeps clear of the change.
        if datetime.datetime.now().second >= 45:
            time.sleep(61 - datetime.datetime.now().second)

    # -- the run ------------------------------------------------------------------

    def test_whole_run(self):
        d, box = self.d, self.monitor.box
        self.wait_for_new_minute()
        d.activate(d.terminal())
        before = self.shot("1-before", d.wait_still(box, timeout=15))
        with VorlixRun(d) as run:
            turning = None
            with self.subTest("the flip is exactly a turning of the desktop as it was"):
                turning = run.wait_flip_painted(before, box)
                self.shot("2-flip", d.screenshot())
            flip = run.flip_window()
            with self.subTest("nothing is above the flip screen"):
                # The full-screen window (or its frame) is the last one over the monitor.
                top = None
                for wid in d.all_windows_stacked():
                    info = d.window_info(wid)
                    if info and info.viewable and info.width > 1 and info.height > 1 and \
                            info.x < self.monitor.x + self.monitor.width and \
                            info.y < self.monitor.y + self.monitor.height and \
                            info.x + info.width > self.monitor.x and \
                            info.y + info.height > self.monitor.y:
                        top = info
                self.assertIsNotNone(top)
                self.assertTrue(top.wid == flip or d.is_ancestor(top.wid, flip),
                                f"window {top.wid:#x} {d.strings(top.wid, 'WM_NAME')} "
                                f"is above the flip screen")
            with self.subTest("a banner does not show over the flip screen"):
                # Banners sent now, an urgent one among them, stay out of sight.
                banners = d.send_banners()
                try:
                    if not banners:
                        self.assertFalse(sessions.SESSIONS[self.session].get("notifier"),
                                         "the desktop's own notifier did not answer")
                        print(f"{self.session}: no notifier; no banner sent", file=sys.stderr)
                    elif turning:
                        time.sleep(2.5)
                        shown = d.screenshot(box)
                        if not same_picture(shown, turnings(before)[turning]):
                            save_artifacts(f"{self.session}-banner", shown=shown)
                            self.fail("the screen changed over the flip after banners were sent")
                finally:
                    d.close_banners(banners)
            with self.subTest("the panels are hidden while the flip shows"):
                self.assertEqual(d.dock_states(), {w: False for w in d.docks})
            with self.subTest("no program window in the task lists during the flip"):
                self.assertOffTaskLists("during the flip")

            about = run.dismiss_flip()
            with self.subTest("the panels are back after the flip"):
                wait_until(lambda: all(d.dock_states().values()), timeout=5,
                           what="the panels to be mapped again")
            d.wait_still(box, timeout=15)
            self.shot("3-about")
            with self.subTest("no program window in the task lists with the about box"):
                self.assertOffTaskLists("with the about box")
            with self.subTest("the about box is centred, frame included"):
                self.assertFrameCentred(about, "about box")
            with self.subTest("the about box has the focus"):
                self.assertFocused(about, "the about box")

            run.click_client(about, ABOUT_POINTS["disclaimer"])
            disclaimer = run.wait_window(DISCLAIMER_TITLE)
            d.wait_still(box, timeout=15)
            self.shot("4-disclaimer")
            with self.subTest("the disclaimer box is centred and has the focus"):
                self.assertFrameCentred(disclaimer, "disclaimer box")
                self.assertFocused(disclaimer, "the disclaimer box")
            with self.subTest("no program window in the task lists with the disclaimer box"):
                self.assertOffTaskLists("with the disclaimer box")
            d.key("Escape")
            wait_until(lambda: not run.visible(DISCLAIMER_TITLE), timeout=5,
                       what="the disclaimer box to close")
            with self.subTest("the about box has the focus back after the disclaimer box"):
                self.assertFocused(about, "the about box after the disclaimer box")

            with self.subTest("Escape ends the process with 0"):
                d.key("Escape")
                self.assertEqual(run.prog.wait(10), 0)

        with self.subTest("nothing of the flip stays on screen"):
            d.activate(d.terminal())
            after = self.shot("5-after", d.wait_still(box, timeout=15))
            self.assertNoTraces(before, after, "after the run")
        self.assertFalse(run.visible(FLIP_TITLE) or run.visible(ABOUT_TITLE))

    def short_run(self, dismiss_with_key=False):
        """One run from start to end: flip, dismissed by a click or by Shift (which must not
        end it) and a letter, about box, Escape."""
        d = self.d
        with VorlixRun(d) as run:
            run.flip_window()
            d.wait_still(self.monitor.box, timeout=15)
            if dismiss_with_key:
                d.key("shift")
                time.sleep(1)
                self.assertTrue(run.visible(FLIP_TITLE), "Shift alone ended the flip")
                d.key("x")
                about = run.about_window()
            else:
                about = run.dismiss_flip()
            self.assertFocused(about, "the about box")
            d.key("Escape")
            self.assertEqual(run.prog.wait(10), 0)

    def assertNoTraces(self, before, after, when):
        # Only the panels may differ (a clock, and the shadow a compositor draws round
        # a panel); everything else is as it was.
        d = self.d
        mask_before, mask_after = before.copy(), after.copy()
        for chrome in d.chrome_boxes():
            mask_before.paste((0, 0, 0), chrome)
            mask_after.paste((0, 0, 0), chrome)
        for wid in d.docks:
            info = d.window_info(wid)
            if info:
                x0, y0, x1, y1 = info.box
                margin = (x0 - 16, y0 - 16, x1 + 16, y1 + 16)
                mask_before.paste((0, 0, 0), margin)
                mask_after.paste((0, 0, 0), margin)
        differ = differing_pixels(mask_before, mask_after)
        if differ:
            save_artifacts(f"{self.session}-ghost", before=before, after=after)
        self.assertEqual(differ, 0, f"{when}, pixels differ from the desktop before the start")

