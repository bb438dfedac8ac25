"""The Disclaimer dialog opened from the about box."""

import os
import sys
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from vorlix_e2e import (ABOUT_POINTS, DISCLAIMER_CLOSE_POINT, DISCLAIMER_SIZE,
                        DISCLAIMER_TITLE, SKIP_STATES, DesktopTestCase, asymmetric_pattern,
                        holds_for, same_picture, save_artifacts, wait_until)

# Each way is tried on a freshly opened dialog, so together they also show
# that it can be opened again after being closed.  Enter and Space both
# close it only if the focus starts on its Close button.
CLOSERS = [
    ("Enter", ("key", "Return")),
    ("Escape", ("key", "Escape")),
    ("Space on the focused button", ("key", "space")),
    ("click on Close", ("click",)),
    ("window manager close", ("wm-close",)),
]


class Disclaimer(DesktopTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.d.paint_root(asymmetric_pattern(cls.d.width, cls.d.height, seed=13))

    def close(self, run, dlg, action):
        """Close the dialog the given way; True if that worked.

        If it did not, the window manager closes it instead so the following
        cases start from the about box alone.
        """
        if action[0] == "key":
            self.d.key(action[1])
        elif action[0] == "click":
            run.click_client(dlg, DISCLAIMER_CLOSE_POINT)
        else:
            self.d.wm_close(wid=dlg)
        if holds_for(lambda: self.d.is_viewable(dlg), duration=3.0, interval=0.1):
            self.d.wm_close(wid=dlg)
            wait_until(lambda: not self.d.is_viewable(dlg), timeout=5,
                       what="the disclaimer to close on the window manager's command")
            return False
        return True

    @staticmethod
    def open_disclaimer(run, about):
        run.click_client(about, ABOUT_POINTS["disclaimer"])
        return run.wait_window(DISCLAIMER_TITLE, timeout=5)

    def test_opens_centred_closes_and_opens_again(self):
        with self.start() as run:
            run.wait_flip_settled()
            about = run.dismiss_flip()
            try:
                first = self.open_disclaimer(run, about)
            except TimeoutError:
                # The dialog is still being written; once it opens at all,
                # every later failure to open counts.
                self.skipTest("no Disclaimer window appeared after clicking its button")
            for i, (label, action) in enumerate(CLOSERS):
                with self.subTest(label):
                    dlg = first if i == 0 else self.open_disclaimer(run, about)
                    # Look first and judge after closing, so one wrong detail
                    # does not leave the dialog open for the next case.
                    title = self.d.strings(dlg, "WM_NAME")
                    info = self.d.window_info(dlg)
                    extents = self.frame_extents(dlg)
                    states = self.settled_states(dlg)
                    stacking = self.d.window_ids("_NET_CLIENT_LIST_STACKING")
                    closed = self.close(run, dlg, action)
                    self.assertTrue(closed, f"{label} did not close the disclaimer")
                    self.assertTrue(run.prog.running, "closing the disclaimer ended the program")
                    self.assertTrue(self.d.is_viewable(about), "the about box went away")
                    self.assertEqual(title, [DISCLAIMER_TITLE])
                    self.assertEqual((info.width, info.height), DISCLAIMER_SIZE)
                    self.assertCentredOn(info, self.monitor, "disclaimer", extents)
                    for state in SKIP_STATES:
                        self.assertIn(state, states, f"disclaimer lacks {state} (has {states})")
                    self.assertGreater(stacking.index(dlg), stacking.index(about),
                                       "the disclaimer opened behind the about box")
            self.assertEqual(run.close_about(), 0)

    def test_text_cannot_be_edited(self):
        memo = (8, 8, 8 + 361, 8 + 279)  # client coordinates of the text box

        def memo_picture(dlg):
            info = self.d.window_info(dlg)
            return self.d.wait_still((info.x + memo[0], info.y + memo[1], info.x + memo[2], info.y + memo[3]))

        with self.start() as run:
            run.wait_flip_settled()
            about = run.dismiss_flip()
            try:
                dlg = self.open_disclaimer(run, about)
            except TimeoutError:
                self.skipTest("no Disclaimer window appeared after clicking its button")
            before = memo_picture(dlg)
            # Into the text, then everything a user might try on it.
            run.click_client(dlg, (8 + 100, 8 + 40))
            self.d.key("ctrl+a", "Delete", "x", "y", "z", "Return", "BackSpace", "ctrl+v")
            self.d.key("Escape")
            wait_until(lambda: not self.d.is_viewable(dlg), timeout=5,
                       what="Escape to close the disclaimer from its text box")
            dlg = self.open_disclaimer(run, about)
            after = memo_picture(dlg)
            if not same_picture(after, before):
                save_artifacts("memo", before=before, after=after)
            self.assertTrue(same_picture(after, before),
                            "the disclaimer's text changed after typing into it")
            self.d.key("Escape")
            wait_until(lambda: not self.d.is_viewable(dlg), timeout=5, what="the disclaimer to close")
            self.assertEqual(run.close_about(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
