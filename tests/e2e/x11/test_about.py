"""The about box: how it ends the program and where its links lead."""

import os
import sys
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from vorlix_e2e import (ABOUT_POINTS, ABOUT_TITLE, MAIL_ADDRESS, QT_SETTINGS, WEB_ADDRESS,
                        DesktopTestCase, EnvironmentStandIn, asymmetric_pattern, environment_of,
                        holds_for, wait_until)
from session_checks import BoxChecks

# Space presses whichever button has the keyboard focus, so it ending the
# program shows that the focus starts on Close.
CLOSERS = [
    ("Escape", ("key", "Escape")),
    ("Enter", ("key", "Return")),
    ("Space on the focused button", ("key", "space")),
    ("click on Close", ("click", "close")),
    ("window manager close", ("wm-close",)),
]

LINKS = [
    ("logo", "logo", WEB_ADDRESS),
    ("company name", "company", WEB_ADDRESS),
    ("web address", "web", WEB_ADDRESS),
    ("e-mail address", "email", MAIL_ADDRESS),
]


# Two other programs' windows, for the task switcher to have something to choose.
OTHER_WINDOWS = (["xterm", "-geometry", "60x10+20+20", "-title", "terminal", "+bc"],
                 ["xlogo", "-geometry", "200x160+780+40"])


class AboutBox(BoxChecks, DesktopTestCase):
    """On openbox and tint2, with the checks on both boxes that every desktop shares."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.d.paint_root(asymmetric_pattern(cls.d.width, cls.d.height, seed=11))
        for argv in OTHER_WINDOWS:
            cls.d.start_program(argv, name=argv[0])
        wait_until(lambda: len(cls.d.window_ids("_NET_CLIENT_LIST")) >= len(OTHER_WINDOWS),
                   timeout=15, what="the other programs' windows")

    @staticmethod
    def reach_about(run):
        run.wait_flip_settled()
        return run.dismiss_flip()

    def test_each_way_of_closing_ends_the_program_with_status_0(self):
        for label, action in CLOSERS:
            with self.subTest(label):
                with self.start() as run:
                    about = self.reach_about(run)
                    self.assertEqual(self.d.strings(about, "WM_NAME"), [ABOUT_TITLE])
                    if action[0] == "key":
                        self.d.key(action[1])
                    elif action[0] == "click":
                        run.click_client(about, ABOUT_POINTS[action[1]])
                    else:
                        self.d.wm_close(wid=about)
                    self.assertEqual(run.prog.wait(10), 0, run.prog.stderr())

    def test_pictures_let_the_form_show_through_their_transparent_parts(self):
        # The icon's masked corner and the logo's key colour show the form's own face.
        face_at, icon_corner, logo_corner = (4, 150), (8, 13), (12, 172)
        with self.start() as run:
            about = self.reach_about(run)
            self.d.wait_still()
            info = self.d.window_info(about)
            shot = self.d.screenshot()
            pixel = lambda p: shot.getpixel((info.x + p[0], info.y + p[1]))
            face = pixel(face_at)
            self.assertNotEqual(face, (0, 0, 0))
            for label, point in (("icon", icon_corner), ("logo", logo_corner)):
                with self.subTest(label):
                    self.assertEqual(pixel(point), face)
            self.assertEqual(run.close_about(), 0)

    def test_links_start_xdg_open_and_keep_the_box_open(self):
        stand_in = self.d.stand_in("xdg-open")
        with self.start(stand_in) as run:
            about = self.reach_about(run)
            for label, point, address in LINKS:
                with self.subTest(label):
                    before = len(stand_in.calls())
                    run.click_client(about, ABOUT_POINTS[point])
                    wait_until(lambda: len(stand_in.calls()) > before, timeout=5,
                               what=f"xdg-open to be started by a click on the {label}")
                    # One click starts it once, and the box stays where it was.
                    self.assertTrue(
                        holds_for(lambda: run.prog.running and self.d.is_viewable(about),
                                  duration=0.7),
                        f"the about box went away after a click on the {label}")
                    self.assertEqual(stand_in.calls()[before:], [[address]])
            self.assertEqual(run.close_about(), 0)

    def test_a_links_opener_gets_the_users_environment_not_what_qt_was_told(self):
        opener = EnvironmentStandIn(self.d.tmp)
        with self.start(opener) as run:
            about = self.reach_about(run)
            given = environment_of(run.prog.pid)
            run.click_client(about, ABOUT_POINTS["web"])
            seen = wait_until(opener.environments, timeout=5, what="xdg-open to be started by a click on the link")
            self.assertEqual({k: seen[0].get(k) for k in QT_SETTINGS}, {k: given.get(k) for k in QT_SETTINGS})
            self.assertEqual(run.close_about(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
