"""When the X server goes away under the program, at whatever moment, or drops
the program's connection, the program ends with status 1 and one line of its
own: no core file, and none of Qt's or Xlib's words beside it."""

import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from vorlix_e2e import (ABOUT_POINTS, ABOUT_TITLE, DISCLAIMER_TITLE, FLIP_TITLE,
                        PROGRAM_CLASS, VORLIX, desktop, require_program, wait_until)

LOST = "vorlix: lost the connection to the display\n"

# Moments after the start at which the server is killed while the program is still
# starting: before it connects, while Qt connects and sets up its screens, while the
# forms are made. Which of these each delay hits depends on the machine, so only the
# outcome is checked, whatever the moment was.
START_DELAYS = (0.0, 0.03, 0.06, 0.1, 0.15, 0.2, 0.3, 0.45)

# (stage, the window that shows it)
STAGES = (("flip", FLIP_TITLE), ("about box", ABOUT_TITLE), ("disclaimer", DISCLAIMER_TITLE))


def allow_core_files():
    # Runs in the child before exec: a crash would leave its core file in the working
    # folder (where the system's pattern puts one there at all; the exit status tells
    # of a crash anyway).
    resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    desktop._die_with_parent()


class ServerGone(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        require_program()

    def start_program(self, d):
        """The program on `d`, in an empty working folder of its own."""
        folder = tempfile.mkdtemp(prefix="vorlix-gone-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        err = open(os.path.join(folder, ".stderr"), "w+b")
        self.addCleanup(err.close)
        prog = subprocess.Popen([VORLIX], env=d.program_env(), cwd=folder, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=err, preexec_fn=allow_core_files)
        self.addCleanup(lambda: prog.poll() is None and prog.kill())
        return prog, folder, err

    def viewable(self, d, title):
        for wid in d.find_windows(name=f"^{title}$"):
            if d.strings(wid, "WM_CLASS") == PROGRAM_CLASS and d.is_viewable(wid):
                return wid
        return None

    def reach(self, d, prog, err, stage):
        """Drive the program to `stage`; return that stage's window."""
        def shown(title):
            if prog.poll() is not None:
                err.seek(0)
                raise AssertionError(f"vorlix ended ({prog.returncode}) before the {title!r} "
                                     f"window showed: {err.read()!r}")
            return self.viewable(d, title)
        wid = wait_until(lambda: shown(FLIP_TITLE), timeout=20, what="the flip screen")
        if stage == "flip":
            return wid
        # The panel hidden is the sign that the flip is fully in place.
        wait_until(lambda: not any(d.dock_states().values()), timeout=10,
                   what="the panel to be hidden")
        d.click(*d.primary_monitor().centre)
        about = wait_until(lambda: shown(ABOUT_TITLE), timeout=10, what="the about box")
        if stage == "about box":
            return about
        # The box is clicked once it has held its place, centred.
        places = []

        def placed():
            info = d.window_info(about)
            places.append((info.x, info.y))
            return info if places[-3:] == [places[-1]] * 3 else None
        info = wait_until(placed, timeout=5, interval=0.1, what="the about box to hold its place")
        d.click(info.x + ABOUT_POINTS["disclaimer"][0], info.y + ABOUT_POINTS["disclaimer"][1])
        return wait_until(lambda: shown(DISCLAIMER_TITLE), timeout=10, what="the disclaimer")

    def assertEndedWithItsOwnLine(self, prog, folder, err, lines=(LOST,)):
        try:
            status = prog.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.fail("vorlix still runs 15 s after its display went")
        err.seek(0)
        text = err.read().decode("latin-1")
        self.assertEqual(status, 1, f"exit status {status}; stderr {text!r}")
        self.assertIn(text, lines, "stderr is not the program's one line")
        leftovers = [f for f in os.listdir(folder) if f != ".stderr"]
        self.assertEqual(leftovers, [], "the program left files in its working folder")

    def fresh_desktop(self):
        d = desktop.Desktop.xvfb(width=800, height=600)
        d.start()
        self.addCleanup(d.stop)
        return d

    def test_a_server_killed_during_the_start(self):
        for i, delay in enumerate(START_DELAYS):
            how = (signal.SIGKILL, signal.SIGTERM)[i % 2]
            with self.subTest(delay=delay, signal=how.name):
                d = self.fresh_desktop()
                prog, folder, err = self.start_program(d)
                time.sleep(delay)  # only a moment to aim at; nothing is concluded from it
                d.server.send_signal(how)
                # Before it connects the program cannot know the server was ever there.
                self.assertEndedWithItsOwnLine(
                    prog, folder, err,
                    lines=(LOST, f"vorlix: cannot open display {d.display}\n"))
                d.stop()

    def test_a_server_killed_at_each_stage(self):
        for stage, _ in STAGES:
            for how in (signal.SIGTERM, signal.SIGKILL):
                with self.subTest(stage=stage, signal=how.name):
                    d = self.fresh_desktop()
                    prog, folder, err = self.start_program(d)
                    self.reach(d, prog, err, stage)
                    d.server.send_signal(how)
                    self.assertEndedWithItsOwnLine(prog, folder, err)
                    d.stop()

    def test_xkill_on_each_window(self):
        # The server stays; it has dropped only the connection that owns the window, and
        # gives the panel back through the program's save-set when the program ends.
        d = self.fresh_desktop()
        for stage, _ in STAGES:
            with self.subTest(stage=stage):
                prog, folder, err = self.start_program(d)
                wid = self.reach(d, prog, err, stage)
                d.run(["xkill", "-id", str(wid)], check=True)
                self.assertEndedWithItsOwnLine(prog, folder, err)
                wait_until(lambda: all(d.dock_states().values()), timeout=5,
                           what="the panel to be mapped again")


if __name__ == "__main__":
    unittest.main(verbosity=2)
