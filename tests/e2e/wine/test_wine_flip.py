"""Under Wine: the flip shows the screen turned over exactly, taskbar picture
included, with the real taskbar hidden; what ends it, and what does not; the
taskbar comes back however the run ends."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_e2e import (ABOUT_TITLE, LIMIT, WineTestCase, check_asymmetric, holds_for,  # noqa: E402
                      same_picture, save_artifacts, wait_until)

# How each run ends the flip, and whether the about box follows.  Shift comes
# before a letter in its case: on its own it must leave the flip where it is.
ENDINGS = [
    ("click", [("click",)], True),
    ("letter key", [("key", "v")], True),
    ("Shift alone, then a letter", [("key", "Shift_L"), ("still",), ("key", "q")], True),
    ("system close command", [("key", "alt+F4")], True),
    ("kill -9 of the Wine process", [("kill",)], False),
    ("TerminateProcess", [("terminate",)], False),
]


class FlipUnderWine(WineTestCase):
    # Odd sizes catch a turning that loses or doubles the last row or column.
    width, height = 1021, 767
    wallpaper_seed = 5

    def test_each_run_shows_an_exact_turning_and_gives_the_taskbar_back(self):
        seen = []
        for label, steps, about_follows in ENDINGS:
            with self.subTest(label):
                seen.append(self.one_run(label, steps, about_follows))
        print(f"turnings seen: {seen}", file=sys.stderr)

    def one_run(self, label, steps, about_follows):
        # What a person saw right before the start, taskbar included.
        before = self.d.wait_still()
        check_asymmetric(self, before)
        self.assertTrue(self.d.windows().tray_visible, "the taskbar is hidden before the start")
        with self.start() as run:
            flip, _ = run.wait_flip()
            turning = run.wait_flip_painted(before)
            if not seen_flip_picture[0]:
                save_artifacts("wine-flip", screen=self.d.screenshot())
                seen_flip_picture[0] = True
            # The taskbar goes once its guard waits, which can be after the flip screen is
            # up (a 32-bit guard under an emulator takes seconds to start); until then the
            # screen covers it.
            _, snap = run.wait_for(
                "the taskbar to be hidden while the flip screen is up",
                lambda s: (not s.tray_visible
                           and any(w.hwnd == flip.hwnd for w in run.visible_windows(s))),
                timeout=LIMIT)
            self.assertOwnedByApplication(snap, run)

            for step in steps:
                if step[0] == "click":
                    self.d.click(self.d.width // 3, self.d.height // 3)
                elif step[0] == "key":
                    self.d.key(step[1])
                elif step[0] == "still":
                    def flipping():
                        s = run.snapshot()
                        return (not s.tray_visible and
                                any(w.hwnd == flip.hwnd for w in run.visible_windows(s)))
                    self.assertTrue(holds_for(flipping, duration=1.0, interval=0.2),
                                    f"{label}: the flip ended or the taskbar came back")
                elif step[0] == "kill":
                    run.prog.proc.kill()
                elif step[0] == "terminate":
                    self.d.terminate(flip.pid)

            if about_follows:
                about, snap = run.wait_active(ABOUT_TITLE)
                self.assertTrue(snap.tray_visible, "the taskbar is hidden behind the about box")
                self.assertNotIn(flip.hwnd, [w.hwnd for w in run.visible_windows(snap)],
                                 "the flip screen is still shown with the about box")
                self.assertOwnedByApplication(snap, run)
                self.assertEqual(run.close_about(), 0, run.prog.stderr()[-2000:])
            else:
                run.prog.wait(LIMIT)
                wait_until(lambda: self.d.windows().tray_visible, timeout=LIMIT,
                           what=f"the taskbar to come back after the {label}")

        def restored():
            return same_picture(self.d.screenshot(), before)
        try:
            wait_until(restored, timeout=LIMIT, interval=0.2,
                       what="the desktop to look as it did before the start")
        except TimeoutError as e:
            paths = save_artifacts(f"wine-restore-{os.getpid()}", before=before,
                                   after=self.d.screenshot())
            self.fail(f"{e}; pictures: {', '.join(paths)}")
        return turning


seen_flip_picture = [False]

if __name__ == "__main__":
    unittest.main(verbosity=2)
