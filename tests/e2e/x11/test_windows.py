"""What the window manager and the panel see of Vorlix's windows."""

import os
import signal
import sys
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from vorlix_e2e import (ABOUT_SIZE, ABOUT_TITLE, FLIP_TITLE, HELP_CURSOR_GLYPHS,
                        HELP_CURSOR_NAMES, PROGRAM_CLASS,
                        DesktopTestCase, asymmetric_pattern, wait_until)


class ProgramWindows(DesktopTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.d.paint_root(asymmetric_pattern(cls.d.width, cls.d.height, seed=5))
        cls.help_cursors = cls.d.reference_cursors(HELP_CURSOR_NAMES, HELP_CURSOR_GLYPHS)

    def test_flip_window_covers_the_monitor_with_the_panel_hidden(self):
        with self.start() as run:
            wid = run.flip_window()
            self.assertEqual(self.d.strings(wid, "WM_NAME"), [FLIP_TITLE])
            self.assertEqual(self.d.strings(wid, "WM_CLASS"), PROGRAM_CLASS)
            info = self.d.window_info(wid)
            m = self.monitor
            self.assertEqual((info.x, info.y, info.width, info.height),
                             (m.x, m.y, m.width, m.height),
                             "flip window geometry differs from the monitor's")
            # No title bar or border may be drawn around it by the window manager.
            extents = self.d.values(wid, "_NET_FRAME_EXTENTS") or [0, 0, 0, 0]
            self.assertEqual(extents, [0, 0, 0, 0], "the window manager framed the flip window")
            self.assertSkipsTaskbarAndPager(wid, "flip window")
            self.assertEqual(self.d.dock_states(), {w: False for w in self.d.docks},
                             "the panel is still mapped while the flip shows")
            self.d.move_pointer(m.x + m.width // 3, m.y + m.height // 4)
            shown = self.d.pointer_cursor()
            matches = [name for name, ref in self.help_cursors.items() if ref.same_as(shown)]
            self.assertTrue(matches, f"the pointer over the flip window is not a help pointer "
                                     f"(it is {shown.name or 'unnamed'}, "
                                     f"{shown.image.width}x{shown.image.height})")
            self.assertTrue(run.visible(FLIP_TITLE), "moving the pointer ended the flip")
            self.assertEqual(run.finish(), 0)

    def test_about_box_replaces_the_flip_and_the_panel_comes_back(self):
        with self.start() as run:
            run.flip_window()
            about = run.dismiss_flip()
            wait_until(lambda: all(self.d.dock_states().values()), timeout=5,
                       what="the panel to be mapped again after the flip")
            self.assertFalse(run.visible(FLIP_TITLE), "flip window still shows")
            self.assertEqual(self.d.strings(about, "WM_NAME"), [ABOUT_TITLE])
            self.assertEqual(self.d.strings(about, "WM_CLASS"), PROGRAM_CLASS)
            self.assertIn("_NET_WM_WINDOW_TYPE_DIALOG",
                          self.d.atoms(about, "_NET_WM_WINDOW_TYPE"))
            info = self.d.window_info(about)
            self.assertEqual((info.width, info.height), ABOUT_SIZE)
            self.assertCentredOn(info, self.monitor, "about box")
            self.assertSkipsTaskbarAndPager(about, "about box")
            stacking = [w for w in self.d.window_ids("_NET_CLIENT_LIST_STACKING")
                        if w not in self.d.docks]
            self.assertEqual(stacking[-1:], [about],
                             "the about box is not above the other windows")
            self.assertEqual(run.close_about(), 0)

    def test_the_panel_comes_back_when_the_program_is_killed(self):
        # However the program ends, the desktop gets its panel back.
        for how in (signal.SIGTERM, signal.SIGKILL):
            with self.subTest(signal=how.name), self.start() as run:
                run.flip_window()
                self.assertEqual(self.d.dock_states(), {w: False for w in self.d.docks})
                os.kill(run.prog.pid, how)
                run.prog.wait(timeout=10)
                wait_until(lambda: all(self.d.dock_states().values()), timeout=5,
                           what=f"the panel to be mapped again after {how.name}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
