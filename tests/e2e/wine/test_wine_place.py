"""Under Wine: the flip screen keeps its place, or the run ends as a click ends it, when
the desktop takes the place away: "show desktop" (Win+D), the window minimised by another
program, another program's window brought to the front. Never is the taskbar left hidden
with no cover."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_e2e import (ABOUT_TITLE, LIMIT, WineTestCase, same_picture, save_artifacts, turnings,  # noqa: E402
                      wait_until)

WS_EX_TOPMOST = 0x00000008

CASES = [
    ("Win+D", ("key", "super+d")),
    ("minimised by another program", ("minimize",)),
    ("another window brought to the front", ("raise",)),
]


class PlaceUnderWine(WineTestCase):
    wallpaper_seed = 16

    def state(self, run, flip, turned):
        """"covers", "ended", or what is wrong, as a short text."""
        snap = run.snapshot()
        shown = [w for w in run.visible_windows(snap)]
        flip_shows = any(w.hwnd == flip.hwnd for w in shown)
        about = any(w.text == ABOUT_TITLE for w in shown)
        if flip_shows and not snap.tray_visible and same_picture(self.d.screenshot(), turned):
            return "covers"
        if not flip_shows and snap.tray_visible and about:
            return "ended"
        return (f"flip {'shown' if flip_shows else 'gone'}, taskbar "
                f"{'visible' if snap.tray_visible else 'hidden'}, about box {'up' if about else 'not up'}")

    def test_flip_keeps_its_place_or_the_run_ends(self):
        for label, action in CASES:
            with self.subTest(label):
                self.one_run(label, action)

    def one_run(self, label, action):
        before = self.d.wait_still()
        with self.start() as run:
            flip, _ = run.wait_flip()
            turned = turnings(before)[run.wait_flip_painted(before)]
            if action[0] == "key":
                self.d.key(action[1])
            elif action[0] == "minimize":
                self.d.probe("minimize", str(flip.hwnd))
            else:
                # Another program opens a window, which the user then picks.
                self.d.start_windows_program("regedit", name="regedit")
                other = wait_until(
                    lambda: next((w for w in self.d.windows().of_image("regedit.exe") if w.visible), None),
                    timeout=LIMIT, what="the Registry Editor's window")
                self.d.probe("raise", str(other.hwnd))
            # The desktop answers in its own time; then the screen must show one of the two,
            # and stay so.
            time.sleep(2)
            last = [None]

            def settled():
                last[0] = self.state(run, flip, turned)
                return last[0] in ("covers", "ended")
            tag = "wine-place-" + label.replace(" ", "-").replace("+", "")
            try:
                wait_until(settled, timeout=LIMIT, interval=0.2, what="the flip or the about box")
            except TimeoutError:
                save_artifacts(tag, screen=self.d.screenshot())
                self.fail(f"{label}: neither the flip nor the end of the run: {last[0]}")
            state = last[0]
            time.sleep(1)
            self.assertEqual(self.state(run, flip, turned), state, f"{label}: {state} at first")
            save_artifacts(f"{tag}-{state}", screen=self.d.screenshot())
            print(f"{label}: {state}", file=sys.stderr)
            if state == "covers":
                run.dismiss_flip()
                self.assertEqual(run.close_about(), 0)
            else:
                # The user picked another program's window, which may keep the keyboard; the
                # about box is kept above it, and picking the box (a click on its title bar)
                # gives it the keyboard.
                about, _ = run.wait_titled(ABOUT_TITLE)
                self.assertTrue(about.exstyle & WS_EX_TOPMOST, f"{label}: the about box is not topmost")
                left, top, right, _ = about.rect
                self.d.click((left + right) // 2, top + 8)
                run.wait_active(ABOUT_TITLE)
                self.assertEqual(run.close_about(), 0)
        if action[0] == "raise":
            self.d.terminate(other.pid)
            wait_until(lambda: not self.d.windows().of_image("regedit.exe"), timeout=LIMIT,
                       what="the Registry Editor to close")


if __name__ == "__main__":
    unittest.main(verbosity=2)
