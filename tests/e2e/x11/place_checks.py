"""The flip screen keeps its place, or the run ends as a click ends it: what a user does
when the screen looks odd (show the desktop, minimise, pick another window, Super), and
what the desktop does on its own (banners), one run each, on the class's desktop.
"""

import datetime
import sys
import time

from vorlix_e2e import (ABOUT_TITLE, FLIP_TITLE, VorlixRun, same_picture, save_artifacts,
                        turnings, wait_until)


def _show_desktop(d, flip):
    d.show_desktop(True)


def _after_show_desktop(d, others):
    # Some window managers leave "show desktop" when the about box comes and keep the other
    # windows minimised; the user brings them back, the last one picked on top.
    d.show_desktop(False)
    for wid in others:
        d.ask_to_activate(wid)


def _minimise(d, flip):
    d.run(["xdotool", "windowminimize", str(flip)], check=True)


def _unmap(d, flip):
    d.run(["xdotool", "windowunmap", str(flip)], check=True)


def _raise_other(d, flip, other):
    # What a switcher does when the user picks another window: the window manager is asked
    # to activate it, and puts it above the others.
    d.ask_to_activate(other)


def _super(d, flip):
    d.key("super")


def _hot_corner(d, flip):
    # GNOME Shell opens its overview when the pointer is pushed into the top-left corner.
    d.move_pointer(1, 1)
    d.move_pointer(0, 0)


# What a user does when the screen looks odd, or what the desktop does on its own. After
# each, the flip still covers the screen exactly, or the run has ended as a click ends it;
# never is the panel hidden with no cover. `sessions` limits a case to some desktops.
PLACE_CASES = [
    dict(name="another window activated above", act=_raise_other),
    dict(name="show desktop", act=_show_desktop, undo=_after_show_desktop),
    dict(name="minimise", act=_minimise),
    dict(name="unmap", act=_unmap),
    dict(name="banners", banners=True),
    dict(name="Super", act=_super, sessions=("gnome-shell",)),
    dict(name="hot corner", act=_hot_corner, sessions=("gnome-shell",)),
]


class PlaceChecks:
    """The PLACE_CASES, one run each, on the class's desktop `self.d`; `session` names it."""

    session = None

    def other_window(self):
        """An ordinary window of another program on the desktop."""
        raise NotImplementedError

    def other_windows(self):
        """The ordinary windows of other programs, the one other_window names last."""
        return [self.other_window()]

    def place_state(self, run, turned):
        """"covers", "ended", or what is wrong, as a short text."""
        d = self.d
        docks = d.dock_states()
        flip_shows = run.visible(FLIP_TITLE)
        if flip_shows and not any(docks.values()) and same_picture(d.screenshot(self.monitor.box), turned):
            return "covers"
        if not flip_shows and all(docks.values()) and run.visible(ABOUT_TITLE):
            return "ended"
        return (f"flip {'shown' if flip_shows else 'gone'}, panels "
                f"{'back' if all(docks.values()) else 'hidden' if not any(docks.values()) else 'partly back'}, "
                f"about box {'up' if run.visible(ABOUT_TITLE) else 'not up'}")

    def test_flip_keeps_its_place_or_the_run_ends(self):
        d = self.d
        for case in PLACE_CASES:
            if case.get("sessions") and self.session not in case["sessions"]:
                continue
            with self.subTest(case["name"]):
                self.place_case(case)

    def place_case(self, case):
        d, box = self.d, self.monitor.box
        tag = f"{self.session or 'openbox'}-place-{case['name'].replace(' ', '-')}"
        other = self.other_window()
        others = self.other_windows()
        # Panel clocks change on the minute; the picture before and the flip keep clear of it.
        if datetime.datetime.now().second >= 48:
            time.sleep(61 - datetime.datetime.now().second)
        before = d.wait_still(box, timeout=60)
        with VorlixRun(d) as run:
            turning = run.wait_flip_painted(before, box)
            turned = turnings(before)[turning]
            flip = run.flip_window()
            banners = []
            try:
                if case.get("banners"):
                    banners = d.send_banners() if hasattr(d, "send_banners") else []
                    if not banners:
                        print(f"{tag}: no notifier; no banner sent", file=sys.stderr)
                elif case["act"] is _raise_other:
                    _raise_other(d, flip, other)
                else:
                    case["act"](d, flip)
                # The desktop answers in its own time; what it shows then must be one of the
                # two, and stay so.
                time.sleep(2.5)
                last = [None]

                def settled():
                    last[0] = self.place_state(run, turned)
                    return last[0] in ("covers", "ended")
                try:
                    wait_until(settled, timeout=10, interval=0.2, what="the flip or the about box")
                except TimeoutError:
                    save_artifacts(tag, shown=d.screenshot())
                    self.fail(f"{case['name']}: neither the flip nor the end of the run: {last[0]}")
                state = last[0]
                time.sleep(1)
                again = self.place_state(run, turned)
                self.shot_place(tag, state)
                self.assertEqual(again, state, f"{case['name']}: {state} at first, then {again}")
            finally:
                if banners:
                    d.close_banners(banners)
            about = run.dismiss_flip() if state == "covers" else run.about_window()
            # Escape goes to the about box once it has the keyboard.
            active = getattr(d, "active_window", lambda: None)
            wait_until(lambda: about in (d.focused_window(), active()), timeout=10, interval=0.1,
                       what="the about box to take the focus")
            self.assertEqual(run.close_about(), 0)
        if case.get("undo"):
            case["undo"](d, others)

    def shot_place(self, tag, state):
        save_artifacts(f"{tag}-{state}", shot=self.d.screenshot())
