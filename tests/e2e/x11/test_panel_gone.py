"""When the panel goes away during the flip, the end of the flip maps
nothing: not another client's windows that took the panel's ids."""

import os
import subprocess
import sys
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from vorlix_e2e import DesktopTestCase, desktop, wait_until

SQUATTER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness", "squatter.py")


class PanelGone(DesktopTestCase):

    def test_windows_that_took_the_panels_ids_stay_unmapped(self):
        docks = list(self.d.docks)
        with self.start() as run:
            run.wait_flip_settled()
            wait_until(lambda: not any(self.d.dock_states().values()), timeout=30,
                       what="the panel to be hidden", seen=self.d.dock_states)
            desktop.stop_process(self.d.panel)
            self.d.panel = None
            squatter = subprocess.Popen([sys.executable, SQUATTER, *map(hex, docks)],
                                        env=self.d.env, stdout=subprocess.PIPE, text=True)
            self.addCleanup(squatter.stdout.close)
            self.addCleanup(desktop.stop_process, squatter)
            self.assertEqual(squatter.stdout.readline().strip(), "ready")
            for wid in docks:
                self.assertEqual(self.d.strings(wid, "WM_NAME"), ["squatter"],
                                 f"window {wid:#x} did not go to the squatter")
            self.assertEqual(run.finish(), 0, run.prog.stderr())
            mapped = [f"{w:#x}" for w in docks if self.d.window_info(w).map_state != "IsUnMapped"]
            self.assertEqual(mapped, [], "the end of the flip mapped the squatter's windows")
            # Before the run's cleanup, which maps the panel's old ids again.
            desktop.stop_process(squatter)
            self.d.docks = []


if __name__ == "__main__":
    unittest.main(verbosity=2)
