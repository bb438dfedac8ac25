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

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from vorlix_e2e import (ABOUT_POINTS, ABOUT_TITLE, DISCLAIMER_TITLE, FLIP_TITLE, PROGRAM_CLASS,
                        SKIP_STATES, ProgramAssertions, VorlixRun, differing_pixels, holds_for,
                        require_program, same_picture, save_artifacts, turnings, wait_until)

import desktop  # noqa: E402  (found beside vorlix_e2e's path)
from Xlib.Xutil import PMaxSize, PMinSize  # noqa: E402
import sessions  # noqa: E402
from place_checks import PlaceChecks  # noqa: E402


# -- the boxes: fixed dialogs, kept off the switchers, never stranded ---------------------
#
# Kept apart from the whole run below: each desktop's test class takes these checks too,
# and so does the plain openbox desktop of the other tests (test_about.py).

# What a window manager must not offer on either box, as it says in _NET_WM_ALLOWED_ACTIONS.
BOX_FORBIDDEN_ACTIONS = ("_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                         "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_FULLSCREEN",
                         "_NET_WM_ACTION_RESIZE")
# The Motif hints' bits: flags, then the functions and decorations a box must not ask for.
MOTIF_FUNCTIONS, MOTIF_DECORATIONS = 1, 2
MOTIF_FORBIDDEN_FUNCTIONS = {"all": 1, "resize": 2, "minimise": 8, "maximise": 16}
MOTIF_FORBIDDEN_DECORATIONS = {"all": 1, "resize handles": 4, "minimise": 32, "maximise": 64}

BOXES = ("about box", "disclaimer box")

# Ways a box is taken off the screen by somebody else than the program, done to the
# window given on the desktop given.
TAKE_AWAY = (
    ("minimised", lambda d, wid: d.run(["xdotool", "windowminimize", str(wid)], check=True)),
    ("hidden by show-desktop", lambda d, wid: d.show_desktop(True)),
)


class BoxChecks(ProgramAssertions):
    """Checks on both boxes for a test class whose `d` is a running desktop; `switcher`
    says whether Alt+Tab shows the desktop's task switcher there."""

    switcher = True
    # Actions the window manager lists for every window, whatever the window asks, but does
    # not offer on the box's frame or menu.
    listed_anyway = ()

    def reach_box(self, run, which):
        """The box's window id, the run taken there from its start."""
        run.flip_window()
        self.d.wait_still(self.monitor.box, timeout=60)
        about = run.dismiss_flip()
        if which == "about box":
            return about
        self.activate_box(about)
        run.click_client(about, ABOUT_POINTS["disclaimer"])
        return run.wait_window(DISCLAIMER_TITLE)

    def end_run(self, run):
        """Take the run from either box to its end; the status."""
        if run.visible(DISCLAIMER_TITLE):
            self.activate_box(run.wait_window(DISCLAIMER_TITLE))
            self.d.key("Escape")
            wait_until(lambda: not run.visible(DISCLAIMER_TITLE), timeout=5,
                       what="the disclaimer box to close")
        self.activate_box(run.about_window())
        return run.close_about()

    def focus_on(self):
        return self.d.window_ids("_NET_ACTIVE_WINDOW") or [self.d.focused_window()]

    def activate_box(self, wid):
        self.d.run(["xdotool", "windowactivate", str(wid)], timeout=10)
        wait_until(lambda: wid in self.focus_on(), timeout=5, what="the box to take the focus")

    def test_boxes_are_fixed_dialogs_with_a_close_box_only(self):
        with VorlixRun(self.d) as run:
            for which in BOXES:
                wid = self.reach_box(run, which) if which == "about box" else self._open_disclaimer(run)
                self.d.wait_still(self.monitor.box, timeout=60)
                x0, y0, x1, y1 = self.d.frame_box(wid)
                save_artifacts(f"{type(self).__name__}-{which.replace(' ', '-')}-frame",
                               frame=self.d.screenshot().crop((x0, y0, x1, y1)))
                with self.subTest(which, hint="allowed actions"):
                    # A window manager that publishes no actions (i3) offers none of them.
                    actions = self.d.atoms(wid, "_NET_WM_ALLOWED_ACTIONS")
                    offered = [a for a in BOX_FORBIDDEN_ACTIONS
                               if a in actions and a not in self.listed_anyway]
                    self.assertEqual(offered, [], f"the {which} may be {offered}")
                with self.subTest(which, hint="Motif hints"):
                    fields = raw = self.d.values(wid, "_MOTIF_WM_HINTS")
                    self.assertEqual(len(fields), 5, f"no Motif hints: {raw!r}")
                    flags, functions, decorations = fields[:3]
                    self.assertTrue(flags & MOTIF_FUNCTIONS and flags & MOTIF_DECORATIONS, raw)
                    self.assertEqual([n for n, bit in MOTIF_FORBIDDEN_FUNCTIONS.items() if functions & bit],
                                     [], f"functions {functions:#x}")
                    self.assertEqual([n for n, bit in MOTIF_FORBIDDEN_DECORATIONS.items()
                                      if decorations & bit], [], f"decorations {decorations:#x}")
                with self.subTest(which, hint="fixed size"):
                    hints = self.d.normal_hints(wid)
                    self.assertTrue(hints and hints.flags & PMinSize and hints.flags & PMaxSize,
                                    f"no smallest and largest size: {hints}")
                    self.assertEqual((hints.min_width, hints.min_height),
                                     (hints.max_width, hints.max_height), hints)
            self.assertEqual(self.end_run(run), 0)

    def test_a_box_taken_off_the_screen_comes_back_or_ends_the_run(self):
        # Kept off the taskbar, a hidden box could not be brought back: either it is on
        # the screen again, or it is closed as its close box would close it: the disclaimer
        # box gives way to the about box, the about box ends the run with 0.
        for which in BOXES:
            for how, command in TAKE_AWAY:
                with self.subTest(which, taken=how), VorlixRun(self.d) as run:
                    wid = self.reach_box(run, which)
                    titles = (ABOUT_TITLE,) if which == "about box" else (DISCLAIMER_TITLE, ABOUT_TITLE)
                    shown = lambda: any(run.visible(t) for t in titles)
                    try:
                        command(self.d, wid)
                        # A window manager may refuse (xfwm4 minimises no window kept off
                        # the taskbar); then the box never goes at all.
                        try:
                            wait_until(lambda: not run.prog.running or not shown(), timeout=2)
                        except TimeoutError:
                            pass
                        wait_until(lambda: not run.prog.running or shown(), timeout=5,
                                   what=f"the {which} to come back or the run to end")
                        if run.prog.running:
                            self.assertTrue(holds_for(lambda: run.prog.running and shown(), 1.0),
                                            f"the {which} went again, and no box came instead")
                        else:
                            self.assertEqual(run.prog.returncode, 0, run.prog.stderr())
                            self.assertTrue(all(self.d.dock_states().values()),
                                            "the panels are hidden after the run")
                    finally:
                        self.d.show_desktop(False)
                    if run.prog.running:
                        self.assertEqual(self.end_run(run), 0)

    def test_no_box_in_the_task_switcher(self):
        if not self.switcher:
            # Not a skip: CTest would take the whole desktop's file as skipped.
            print(f"{type(self).__name__}: no task switcher; none looked at", file=sys.stderr)
            return
        # Alt+Tab pressed k times with the box focused chooses the k-th window in the
        # switcher's list. Were the box listed, some k up to the number of windows a switcher
        # may list (the program's, and the others' that do not skip the taskbar) would come
        # back round to it; it must choose another program's window each time.
        with VorlixRun(self.d) as run:
            for which in BOXES:
                wid = self.reach_box(run, which) if which == "about box" else self._open_disclaimer(run)
                clients = self.d.window_ids("_NET_CLIENT_LIST")
                count = sum(1 for w in clients
                            if self.d.strings(w, "WM_CLASS") == PROGRAM_CLASS
                            or not {"_NET_WM_STATE_SKIP_TASKBAR"} & set(self.d.atoms(w, "_NET_WM_STATE")))
                for k in range(1, count + 1):
                    with self.subTest(which, tabs=k):
                        self.activate_box(wid)
                        self.d.run(["xdotool", "keydown", "alt"], check=True)
                        try:
                            for _ in range(k):
                                self.d.key("Tab")
                            if k == 1:
                                time.sleep(0.5)
                                save_artifacts(f"{type(self).__name__}-{which.replace(' ', '-')}-switcher",
                                               shot=self.d.screenshot())
                        finally:
                            self.d.run(["xdotool", "keyup", "alt"], check=True)
                        # The window manager acts on the released Alt in its own time,
                        # late on a loaded machine.
                        try:
                            chosen = wait_until(lambda: [w for w in self.focus_on() if w and w != wid],
                                                timeout=20)[0]
                        except TimeoutError:
                            self.fail(f"Alt+Tab pressed {k} times came back to the {which}: the "
                                      f"focus is on {self.focus_on()}, the box is {wid}")
                        self.assertNotEqual(self.d.strings(chosen, "WM_CLASS"), PROGRAM_CLASS,
                                            f"Alt+Tab pressed {k} times chose "
                                            f"{self.d.strings(chosen, 'WM_NAME')}")
            self.assertEqual(self.end_run(run), 0)

    def _open_disclaimer(self, run):
        about = run.about_window()
        self.activate_box(about)
        run.click_client(about, ABOUT_POINTS["disclaimer"])
        return run.wait_window(DISCLAIMER_TITLE)


class SessionRun(PlaceChecks, BoxChecks, unittest.TestCase):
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
        cls.switcher = cls.d.switcher
        cls.listed_anyway = cls.d.listed_anyway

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
        before = self.shot("1-before", d.wait_still(box, timeout=60))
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
                        self.assertFalse(self.d.has_notifier,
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
            d.wait_still(box, timeout=60)
            self.shot("3-about")
            with self.subTest("no program window in the task lists with the about box"):
                self.assertOffTaskLists("with the about box")
            with self.subTest("the about box is centred, frame included"):
                self.assertFrameCentred(about, "about box")
            with self.subTest("the about box has the focus"):
                self.assertFocused(about, "the about box")

            run.click_client(about, ABOUT_POINTS["disclaimer"])
            disclaimer = run.wait_window(DISCLAIMER_TITLE)
            d.wait_still(box, timeout=60)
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
            after = self.shot("5-after", d.wait_still(box, timeout=60))
            self.assertNoTraces(before, after, "after the run")
        self.assertFalse(run.visible(FLIP_TITLE) or run.visible(ABOUT_TITLE))

    def short_run(self, dismiss_with_key=False):
        """One run from start to end: flip, dismissed by a click or by Shift (which must not
        end it) and a letter, about box, Escape."""
        d = self.d
        with VorlixRun(d) as run:
            run.flip_window()
            d.wait_still(self.monitor.box, timeout=60)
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

