"""Under Wine: the about box (place, title, version line, focus), its links as
the shell receives them, the modal disclaimer box, and how closing ends the run."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_e2e import (ABOUT_POINTS, ABOUT_SIZE, ABOUT_TITLE, DISCLAIMER_SIZE,  # noqa: E402
                      DISCLAIMER_TITLE, MAIL_ADDRESS, VERSION_LINE, WEB_ADDRESS, WineTestCase,
                      LIMIT, holds_for, save_artifacts, wait_until)

WS_EX_TOPMOST = 0x00000008

# Wine's shell hands a mailto: address on as a canonical URI, with the space
# of the subject escaped; http: addresses go on as they were given.
LINKS = [
    ("logo", "logo", WEB_ADDRESS),
    ("company name", "company", WEB_ADDRESS),
    ("web address", "web", WEB_ADDRESS),
    ("e-mail address", "email", MAIL_ADDRESS.replace(" ", "%20")),
]

# Escape is the way the first test closes the box.
CLOSERS = [
    ("click on Close", ("click", "close")),
    ("Enter", ("key", "Return")),
    ("caption close box", ("key", "alt+F4")),
]


class AboutBoxUnderWine(WineTestCase):
    wallpaper_seed = 11

    def reach_about(self, run):
        run.wait_flip()
        return run.dismiss_flip()

    def assertFocusOn(self, snap, box, text):
        button = box.child(text=text)
        self.assertEqual(snap.focus, button.hwnd,
                         f"the focus is on {snap.by_handle(snap.focus)!r}, not {text!r} of {box!r}")

    def test_box_links_and_disclaimer(self):
        with self.start() as run:
            about, snap = self.reach_about(run)
            save_artifacts("wine-about", screen=self.d.screenshot())
            self.assertEqual(about.client_size, ABOUT_SIZE)
            self.assertCentred(about, snap)
            self.assertTrue(about.exstyle & WS_EX_TOPMOST, "the about box is not topmost")
            about.child(text=VERSION_LINE)
            self.assertLabelHeights(about, 1.0)
            self.assertFocusOn(snap, about, "&Close")
            self.assertOwnedByApplication(snap, run)

            opens = self.d.shell_opens
            for label, point, address in LINKS:
                with self.subTest(label):
                    before = len(opens.calls())
                    run.click_client(about, ABOUT_POINTS[point])
                    wait_until(lambda: len(opens.calls()) > before, timeout=LIMIT,
                               what=f"the shell to open the {label}")
                    self.assertTrue(holds_for(
                        lambda: run.prog.running and run.snapshot().titled(ABOUT_TITLE),
                        duration=0.5, interval=0.1),
                        f"the about box went away after a click on the {label}")
                    self.assertEqual(opens.calls()[before:], [[address]])

            texts = []
            for opening, closing in (("click", "Escape"), ("key", "Return")):
                with self.subTest(f"disclaimer opened by {opening}, closed by {closing}"):
                    if opening == "click":
                        run.click_client(about, ABOUT_POINTS["disclaimer"])
                    else:
                        self.d.key("alt+d")
                    disclaimer, snap = run.wait_active(DISCLAIMER_TITLE)
                    if not texts:
                        save_artifacts("wine-disclaimer", screen=self.d.screenshot())
                    self.assertEqual(disclaimer.client_size, DISCLAIMER_SIZE)
                    self.assertCentred(disclaimer, snap)
                    self.assertFalse(snap.by_handle(about.hwnd).enabled,
                                     "the about box takes input under the disclaimer box")
                    self.assertFocusOn(snap, disclaimer, "&Close")
                    self.assertOwnedByApplication(snap, run)
                    memo = disclaimer.child(cls="Edit")
                    self.assertGreater(len(memo.text), 200, "the disclaimer text is missing")
                    texts.append(memo.text)

                    self.d.key(closing)

                    def back():
                        s = run.snapshot()
                        box = s.by_handle(about.hwnd)
                        return (not s.titled(DISCLAIMER_TITLE) and box.enabled
                                and s.foreground == about.hwnd)
                    wait_until(back, timeout=LIMIT,
                               what="the about box to be active again without the disclaimer")
            self.assertEqual(texts[0], texts[-1], "the disclaimer text changed between showings")

            self.assertEqual(run.close_about(), 0, run.prog.stderr()[-2000:])

    def test_each_way_of_closing_ends_the_program_with_status_0(self):
        for label, action in CLOSERS:
            with self.subTest(label):
                with self.start() as run:
                    about, _ = self.reach_about(run)
                    if action[0] == "key":
                        self.d.key(action[1])
                    else:
                        run.click_client(about, ABOUT_POINTS[action[1]])
                    self.assertEqual(run.prog.wait(LIMIT), 0, run.prog.stderr()[-2000:])


if __name__ == "__main__":
    unittest.main(verbosity=2)
