"""What the end-to-end tests share: where Vorlix is, what its windows look
like from outside, and one run of the program on a virtual desktop.

Everything here talks to a real X server through desktop.py beside it; nothing
about the desktop is faked.  The names the test files import live here, whichever
module of the harness they come from.
"""

import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))

sys.path.insert(0, HERE)
import desktop  # noqa: E402
import forms  # noqa: E402
# The pictures and the waiting, as the test files import them from here.
from pictures import (ARTIFACTS, asymmetric_pattern, check_asymmetric,  # noqa: E402,F401
                      describe_mismatch, differing_pixels, quantise_565, same_picture,
                      save_artifacts, turnings)
import pictures  # noqa: E402
from processes import holds_for, wait_until  # noqa: E402,F401

VORLIX = os.environ.get("VORLIX") or os.path.join(REPO, "build", "vorlix")

_ABOUT = forms.read_form("splash.dfm")
_DISCLAIMER = forms.read_form("copyright.dfm")

FLIP_TITLE = "frmMain"
ABOUT_TITLE = _ABOUT["Caption"]
DISCLAIMER_TITLE = _DISCLAIMER["Caption"]
# The hidden application window's title, which the program sets itself.
APP_TITLE = "Vorlix - by Marbrin Software, Inc."
PROGRAM_CLASS = ["vorlix", "vorlix"]

ABOUT_SIZE = forms.client_size(_ABOUT)
DISCLAIMER_SIZE = forms.client_size(_DISCLAIMER)

# Points inside the about box's controls, in client coordinates, where the form file puts
# them: the middle of the logo and the buttons, a few pixels into each link from its
# top-left corner, so small font differences cannot move the click off the control.
ABOUT_POINTS = {
    "logo": forms.middle(_ABOUT.child("Image2")),
    "company": forms.just_inside(_ABOUT.child("Label4")),
    "email": forms.just_inside(_ABOUT.child("Label5")),
    "web": forms.just_inside(_ABOUT.child("Label6")),
    "close": forms.middle(_ABOUT.child("btnClose")),
    "disclaimer": forms.middle(_ABOUT.child("btnDisclaimer")),
}
DISCLAIMER_CLOSE_POINT = forms.middle(_DISCLAIMER.child("btnClose"))

WEB_ADDRESS = "http://www.marbrin.example/redir/vorlix.htm"
MAIL_ADDRESS = "mailto:help@marbrin.example?subject=Vorlix support"

SKIP_STATES = ("_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER")

# What the toolkit tells Qt through the environment while Qt needs it. A program started
# from a run (a link's opener, and the browser it starts) must see the user's own values.
QT_SETTINGS = ("QT_QPA_PLATFORM", "QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT", "DBUS_SESSION_BUS_ADDRESS",
               "XDG_RUNTIME_DIR", "TMPDIR")


def environment_of(pid):
    """The environment process `pid` was started with, as a dict."""
    with open(f"/proc/{pid}/environ", "rb") as f:
        entries = f.read().split(b"\0")
    return dict(e.decode("utf-8", "replace").split("=", 1) for e in entries if b"=" in e)


class EnvironmentStandIn:
    """A stand-in for a command looked up on PATH that keeps the environment of each of its
    runs and exits 0; `dir` goes in front of the program's PATH."""

    def __init__(self, workdir, command="xdg-open"):
        self.dir = tempfile.mkdtemp(prefix="standin-env-", dir=workdir)
        os.chmod(self.dir, 0o755)
        path = os.path.join(self.dir, command)
        # Written whole under another name first, so that a reader never sees half of it.
        with open(path, "w") as f:
            f.write("#!/bin/sh\n"
                    f"env -0 > '{self.dir}/run-$$.part' && mv '{self.dir}/run-$$.part' '{self.dir}/run-$$.env'\n"
                    "exit 0\n")
        os.chmod(path, 0o755)

    def environments(self):
        """The environment of each run so far, oldest first."""
        names = sorted((n for n in os.listdir(self.dir) if n.endswith(".env")),
                       key=lambda n: os.path.getmtime(os.path.join(self.dir, n)))
        found = []
        for name in names:
            with open(os.path.join(self.dir, name), "rb") as f:
                entries = f.read().split(b"\0")
            found.append(dict(e.decode("utf-8", "replace").split("=", 1) for e in entries if b"=" in e))
        return found


# The names cursor themes give the question-mark "help" pointer, and the
# core cursor font's glyph for it (XC_question_arrow), which is what a
# program falls back to without a theme.
HELP_CURSOR_NAMES = ("help", "question_arrow", "whats_this", "left_ptr_help")
HELP_CURSOR_GLYPHS = (("question_arrow", 92),)


def wait_turned(run, before, screenshot, tag, timeout=20):
    """The screen, as `screenshot()` takes it, once all of it shows one of the three
    turnings of `before`, while `run` (anything with running, returncode and stderr())
    goes on; fails with both pictures saved if it never does."""
    def running():
        if not run.running:
            raise AssertionError(f"vorlix ended early ({run.returncode}): {run.stderr()}")
    return pictures.wait_turned(before, screenshot, running, tag=tag, timeout=timeout)[1]


def require_program():
    """Fail loudly (not skip) when there is no program to test."""
    if not (os.path.isfile(VORLIX) and os.access(VORLIX, os.X_OK)):
        raise RuntimeError(
            f"no vorlix executable at {VORLIX}; build it or set VORLIX")


# ---------------------------------------------------------------------------
# One run of the program


class VorlixRun:
    """Vorlix started on a desktop, with ways to find and drive its windows."""

    def __init__(self, d, stand_in=None, env=None):
        self.d = d
        self.stand_in = stand_in
        self.prog = d.start_program([VORLIX], path_prefix=stand_in.dir if stand_in else None,
                                    extra_env=env, name="vorlix")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.cleanup()
        return False

    # -- finding windows -----------------------------------------------------

    def _visible(self, title):
        found = []
        for wid in self.d.find_windows(name=f"^{title}$"):
            if self.d.strings(wid, "WM_CLASS") == PROGRAM_CLASS and self.d.is_viewable(wid):
                found.append(wid)
        return found

    def _exited_early(self, what):
        if not self.prog.running:
            raise AssertionError(
                f"vorlix exited with status {self.prog.returncode} while waiting for "
                f"{what}; stderr: {self.prog.stderr()!r}")

    def wait_window(self, title, timeout=15):
        """The id of the program's viewable window with this title."""
        def seen():
            self._exited_early(f"the {title!r} window")
            found = self._visible(title)
            return found[0] if found else None
        return wait_until(seen, timeout=timeout, what=f"a viewable {title!r} window")

    def flip_window(self, timeout=15):
        return self.wait_window(FLIP_TITLE, timeout)

    def about_window(self, timeout=10):
        return self.wait_window(ABOUT_TITLE, timeout)

    def visible(self, title):
        return bool(self._visible(title))

    def wait_flip_painted(self, before, box, timeout=15):
        """Wait until the monitor shows a turning of `before`; return its name.

        Fails with pictures saved if the monitor settles on anything else.
        """
        self.flip_window(timeout)
        name, _ = pictures.wait_turned(before, lambda: self.d.screenshot(box),
                              lambda: self._exited_early("the turned picture"),
                              tag="flip", what="the monitor", timeout=timeout)
        return name

    def wait_flip_settled(self, timeout=15):
        """Wait for the flip window and a still screen; return the window.

        Tests about input use this rather than the exact picture check, so a
        fault in the picture does not hide how input is handled.
        """
        wid = self.flip_window(timeout)
        self.d.wait_still(self.d.primary_monitor().box, timeout=timeout)
        return wid

    # -- acting --------------------------------------------------------------

    def click_client(self, wid, point):
        info = self.d.window_info(wid)
        self.d.click(info.x + point[0], info.y + point[1])

    def dismiss_flip(self):
        """End the flip with a click in the middle of the monitor."""
        mon = self.d.primary_monitor()
        self.flip_window()
        self.d.click(*mon.centre)
        return self.about_window()

    def close_about(self):
        """End the program from the about box with Escape; return the status."""
        self.about_window()
        self.d.key("Escape")
        return self.prog.wait(10)

    def finish(self):
        """Take the program from wherever it is to its end; return the status."""
        if self.visible(FLIP_TITLE):
            self.dismiss_flip()
        return self.close_about()

    def cleanup(self):
        """Leave the desktop as it was, whatever state the run ended in.

        A program killed mid-flip would leave the panel hidden, which would
        spoil the next run's picture, so the panel is mapped back here.
        """
        if self.prog.running:
            self.prog.stop()
        for wid, viewable in self.d.dock_states().items():
            if not viewable:
                self.d.run(["xdotool", "windowmap", str(wid)])
        try:
            wait_until(lambda: all(self.d.dock_states().values()), timeout=5,
                       what="the panel to be mapped again")
        except TimeoutError:
            pass


class ProgramAssertions:
    """Checks on the program's windows that several test files make."""

    def frame_extents(self, wid):
        """(left, right, top, bottom) of the window manager's frame, while the window shows."""
        return self.d.frame_extents(wid)

    def assertCentredOn(self, info, monitor, what, extents=None):
        # Centred as a whole, as on Windows: the window manager's frame is part of the box.
        left, right, top, bottom = extents or self.frame_extents(info.wid)
        cx = info.x - left + (left + info.width + right) / 2
        cy = info.y - top + (top + info.height + bottom) / 2
        mx, my = monitor.centre
        self.assertLessEqual(
            max(abs(cx - mx), abs(cy - my)), 1.0,
            f"{what} client area {info.width}x{info.height}+{info.x}+{info.y} with its frame "
            f"{left, right, top, bottom} has its centre at ({cx}, {cy}), the monitor's is ({mx}, {my})")

    def assertFrameCentred(self, wid, what):
        # The frame as the window manager drew it, measured whether or not it says its size.
        x0, y0, x1, y1 = self.d.frame_box(wid)
        cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
        mx, my = self.monitor.centre
        self.assertLessEqual(max(abs(cx - mx), abs(cy - my)), 1.0,
                             f"{what} with its frame {x1 - x0}x{y1 - y0}+{x0}+{y0} has its centre "
                             f"at ({cx}, {cy}), the monitor's is ({mx}, {my})")

    def settled_states(self, wid):
        """The window's _NET_WM_STATE, allowing a moment for late changes.

        A program may ask the window manager for a state just after mapping
        the window, so a missing state only counts once that has had time.
        """
        last = []

        def complete():
            last[:] = self.d.atoms(wid, "_NET_WM_STATE")
            return all(s in last for s in SKIP_STATES)
        try:
            wait_until(complete, timeout=2, interval=0.1)
        except TimeoutError:
            pass
        return list(last)

    def assertSkipsTaskbarAndPager(self, wid, what):
        states = self.settled_states(wid)
        for state in SKIP_STATES:
            self.assertIn(state, states, f"{what} lacks {state} (has {states})")


class CompositorTestCase(unittest.TestCase):
    """Tests in one class share one Wayland compositor, the one `open_desktop` makes, started
    once for the class; where this machine cannot run it, the tests are skipped."""

    @classmethod
    def open_desktop(cls):
        raise NotImplementedError

    @classmethod
    def setUpClass(cls):
        require_program()
        try:
            cls.d = cls.open_desktop().__enter__()
        except desktop.DesktopUnavailable as e:
            raise unittest.SkipTest(str(e))
        cls.addClassCleanup(cls.d.__exit__, None, None, None)


class DesktopTestCase(ProgramAssertions, unittest.TestCase):
    """Tests in one class share one desktop, started once for the class."""

    desktop_args = dict(width=1024, height=768, depth=24)

    @classmethod
    def setUpClass(cls):
        require_program()
        cls.d = desktop.Desktop.xvfb(**cls.desktop_args)
        cls.d.start()
        cls.addClassCleanup(cls.d.stop)
        cls.monitor = cls.d.primary_monitor()

    def start(self, stand_in=None, env=None):
        """Start Vorlix (`env` adds to its environment); use the result in a
        with-block so it is cleaned up."""
        return VorlixRun(self.d, stand_in, env)
