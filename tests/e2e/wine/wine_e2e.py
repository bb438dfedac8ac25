"""What the Wine end-to-end tests share: which build this machine runs, the
shell desktop started once per test class, and one run of vorlix.exe on it.

The windows are read from inside Wine with the probe; the pictures come from
the X server under Wine's virtual desktop, which shows exactly what Wine drew.
"""

import os
import struct
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "harness"))

import wine_desktop  # noqa: E402
import forms  # noqa: E402
import pictures  # noqa: E402
from vorlix_e2e import (ABOUT_POINTS, ABOUT_SIZE, ABOUT_TITLE, APP_TITLE,  # noqa: E402,F401
                        DISCLAIMER_CLOSE_POINT, DISCLAIMER_SIZE, DISCLAIMER_TITLE, MAIL_ADDRESS,
                        WEB_ADDRESS, asymmetric_pattern, check_asymmetric, describe_mismatch,
                        same_picture, save_artifacts, turnings)
from processes import holds_for, wait_until  # noqa: E402,F401

# How long anything the program or Wine does may take: through the emulator on a busy
# two-core machine, a run's start or end can take half a minute.
LIMIT = 90

VORLIX_EXE = os.environ.get("VORLIX_EXE", "")
PROBE = os.environ.get("VORLIX_PROBE", "")

VERSION_LINE = "Vorlix v1.00"
WS_EX_TOOLWINDOW = 0x00000080

# The heights the about box's labels size themselves to at 96 dpi, as the form file
# stores them: the version line has a larger font of its own, the links the box's font.
_ABOUT = forms.read_form("splash.dfm")
ABOUT_LABEL_HEIGHTS = [(VERSION_LINE, _ABOUT.child("lblVersion")["Height"])] + [
    (_ABOUT.child(name)["Caption"], _ABOUT.child(name)["Height"])
    for name in ("Label4", "Label5", "Label6")]

_PE_MACHINES = {0x014C: "i686", 0x8664: "x86_64"}


def pe_architecture(path):
    """"i686" or "x86_64", read from the executable's PE header."""
    with open(path, "rb") as f:
        head = f.read(4096)
    if head[:2] != b"MZ":
        raise ValueError(f"{path} is not a Windows executable")
    (pe_offset,) = struct.unpack_from("<I", head, 0x3C)
    if head[pe_offset:pe_offset + 4] != b"PE\0\0":
        raise ValueError(f"{path} has no PE header")
    (machine,) = struct.unpack_from("<H", head, pe_offset + 4)
    return _PE_MACHINES.get(machine, hex(machine))


def build_to_test():
    """The architecture of the build under test, or a reason to skip it here.

    The product is the 32-bit executable, and its tests fail where this machine
    cannot run it (scripts/setup-emulator.sh makes it able to).  The x86_64
    build's tests stand in where 32-bit code does not run, and skip where it does.
    """
    for what, path in (("vorlix.exe", VORLIX_EXE), ("the probe", PROBE)):
        if not path or not os.path.isfile(path):
            raise RuntimeError(f"no {what} at {path!r}; build the Windows program or set "
                               "VORLIX_EXE and VORLIX_PROBE")
    arch = pe_architecture(VORLIX_EXE)
    if pe_architecture(PROBE) != arch:
        raise RuntimeError(f"the probe is not built for {arch} like {VORLIX_EXE}")
    runs32 = wine_desktop.runs_32bit_code()
    if arch == "i686" and not runs32:
        raise RuntimeError(f"{wine_desktop.WIN32_LOADER} cannot run here, so the 32-bit "
                           "product cannot be tested; scripts/setup-emulator.sh lets this "
                           "machine run 32-bit code")
    if arch == "x86_64" and runs32:
        return None, "this machine runs the 32-bit product itself; its Wine tests run instead"
    print(f"Testing the {arch} build under {wine_desktop.loader_description(arch)}.",
          file=sys.stderr, flush=True)
    return arch, None


class WineTestCase(unittest.TestCase):
    """Tests in one class share one Wine shell desktop, started once for the class."""

    width, height = 1024, 768
    dpi = 96
    wallpaper_seed = 0

    @classmethod
    def setUpClass(cls):
        arch, reason = build_to_test()
        if arch is None:
            raise unittest.SkipTest(reason)
        started = time.monotonic()
        wallpaper = asymmetric_pattern(cls.width, cls.height, seed=cls.wallpaper_seed)
        cls.d = wine_desktop.WineDesktop(PROBE, cls.width, cls.height, arch=arch, dpi=cls.dpi,
                                         wallpaper=wallpaper)
        cls.d.start()
        cls.addClassCleanup(cls.d.stop)
        timings = ", ".join(f"{k} {v:.1f} s" for k, v in cls.d.timings.items())
        print(f"\n{cls.__name__}: Wine desktop up in {time.monotonic() - started:.1f} s "
              f"({timings})", file=sys.stderr, flush=True)

    def start(self):
        """Start vorlix.exe once the desktop is at rest, as a person would; use the
        result in a with-block so it is cleaned up."""
        self.d.wait_still()
        return WineRun(self)

    # -- checks shared by the files ---------------------------------------------

    def assertOwnedByApplication(self, snap, run):
        """Every visible window of the program is owned by the hidden application
        window, whose extended style is exactly tool-window, and none is listed
        in the taskbar."""
        app = run.application_window(snap)
        self.assertEqual(app.text, APP_TITLE)
        self.assertFalse(app.visible, "the application window is visible")
        self.assertEqual(app.exstyle, WS_EX_TOOLWINDOW,
                         f"application window's extended style is {app.exstyle:#010x}")
        for w in run.visible_windows(snap):
            self.assertEqual(w.owner, app.hwnd, f"{w!r} is not owned by the application window")
        self.assertEqual(snap.taskbar_buttons(), [], "the taskbar lists a window")

    def assertLabelHeights(self, about, scale):
        """Each label of the about box is about as tall as its font makes it at this
        scale.  A bitmap face comes only in some sizes, so the nearest one may be a
        few pixels off; a font left at its unscaled size is a third off at 150 %."""
        for text, height in ABOUT_LABEL_HEIGHTS:
            label = about.child(text=text)
            got = label.rect[3] - label.rect[1]
            self.assertLessEqual(abs(got - height * scale), 0.15 * height * scale,
                                 f"label {text!r} is {got} px tall, not about {height} x {scale:g}")

    def assertCentred(self, window, snap):
        """The window is centred on the screen, or on the screen less the taskbar."""
        wl, wt, wr, wb = window.rect
        centre = ((wl + wr) / 2.0, (wt + wb) / 2.0)
        areas = {"screen": (0, 0) + snap.screen, "work area": snap.work_area}
        misses = {}
        for name, (left, top, right, bottom) in areas.items():
            miss = max(abs(centre[0] - (left + right) / 2.0), abs(centre[1] - (top + bottom) / 2.0))
            if miss <= 1.0:
                return name
            misses[name] = miss
        self.fail(f"{window!r} at {window.rect} is off the centre of the screen {snap.screen} "
                  f"and of the work area {snap.work_area} by {misses}")


class WineRun:
    """vorlix.exe started on the shell desktop, with ways to find and drive its windows."""

    def __init__(self, case):
        self.case = case
        self.d = case.d
        self.image = os.path.basename(VORLIX_EXE)
        self.prog = self.d.start_windows_program(VORLIX_EXE, name="vorlix")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.cleanup()
        return False

    # -- reading -------------------------------------------------------------

    def snapshot(self):
        return self.d.windows()

    def visible_windows(self, snap):
        return [w for w in snap.of_image(self.image) if w.visible]

    def application_window(self, snap):
        found = [w for w in snap.of_image(self.image) if w.cls == "TApplication"
                 and w.text == APP_TITLE]
        if not found:
            raise AssertionError(f"no application window among "
                                 f"{snap.of_image(self.image)}")
        return found[0]

    def _exited_early(self, what):
        if not self.prog.running:
            raise AssertionError(f"vorlix.exe exited with status {self.prog.returncode} while "
                                 f"waiting for {what}; stderr: {self.prog.stderr()[-2000:]!r}")

    def wait_for(self, what, predicate, timeout=LIMIT):
        """Wait for predicate(snapshot) to give something; return (it, snapshot)."""
        found, last = [], [None]

        def check():
            self._exited_early(what)
            snap = last[0] = self.snapshot()
            value = predicate(snap)
            if value:
                found[:] = [value, snap]
                return True
            return False
        try:
            wait_until(check, timeout=timeout, interval=0.1, what=what)
        except TimeoutError as e:
            paths = save_artifacts(f"wine-wait-{os.getpid()}-{time.monotonic_ns()}",
                                   screen=self.d.screenshot())
            raise AssertionError(f"{e}; last seen: {self.describe(last[0])}; picture: "
                                 f"{paths[0]}") from None
        return found[0], found[1]

    def describe(self, snap):
        """The program's visible windows, the focus and the taskbar, for a failure message."""
        if snap is None:
            return "nothing"
        shown = [f"{w!r} at {w.rect} enabled={w.enabled}" for w in self.visible_windows(snap)]
        return (f"windows {shown}, foreground {snap.by_handle(snap.foreground)!r}, focus "
                f"{snap.by_handle(snap.focus)!r}, taskbar visible {snap.tray_visible}")

    def wait_flip(self, timeout=LIMIT):
        """The flip screen, once it is visible and active, so that keys reach it;
        returns (window, snapshot)."""
        screen = (0, 0, self.d.width, self.d.height)

        def flip(snap):
            shown = [w for w in self.visible_windows(snap)
                     if w.rect == screen and snap.foreground == w.hwnd]
            return shown[0] if shown else None
        return self.wait_for("the flip screen", flip, timeout)

    def wait_titled(self, title, timeout=LIMIT):
        """The program's visible window with this title; returns (window, snapshot)."""
        def titled(snap):
            found = [w for w in self.visible_windows(snap) if w.text == title]
            return found[0] if found else None
        return self.wait_for(f"a visible {title!r} window", titled, timeout)

    def wait_active(self, title, timeout=LIMIT):
        """The program's window with this title once it is shown, active and holds the
        focus (itself or one of its controls), so that keys reach it; (window, snapshot)."""
        def active(snap):
            for w in self.visible_windows(snap):
                if (w.text == title and snap.foreground == w.hwnd
                        and snap.focus in [w.hwnd] + [c.hwnd for c in w.children]):
                    return w
            return None
        return self.wait_for(f"an active {title!r} window with the focus", active, timeout)

    def wait_flip_painted(self, before, timeout=LIMIT):
        """Wait until the screen shows a turning of `before`; return its name."""
        name, _ = pictures.wait_turned(before, self.d.screenshot,
                                       lambda: self._exited_early("the turned picture"),
                                       tag="wine-flip", what="the screen", timeout=timeout)
        return name

    # -- acting --------------------------------------------------------------

    def click_client(self, window, point):
        """Click at a point given in the window's client coordinates (device pixels)."""
        self.d.click(window.client[0] + point[0], window.client[1] + point[1])

    def dismiss_flip(self):
        self.wait_flip()
        self.d.click(self.d.width // 2, self.d.height // 2)
        return self.wait_active(ABOUT_TITLE)

    def close_about(self):
        """End the program from the about box (already up) with Escape; return its exit status."""
        self.d.key("Escape")
        try:
            return self.prog.wait(LIMIT)
        except TimeoutError as e:
            paths = save_artifacts(f"wine-close-about-{os.getpid()}-{time.monotonic_ns()}",
                                   screen=self.d.screenshot())
            raise AssertionError(f"{e} after Escape; last seen: {self.describe(self.snapshot())}; "
                                 f"picture: {paths[0]}") from None

    def cleanup(self):
        """Leave the desktop as the next run needs it, whatever state this one ended in."""
        if self.prog.running:
            self.prog.proc.kill()
            self.prog.wait(LIMIT)
        snap = [None]

        # The next run starts only once this one has gone, taskbar guard included.
        def ended():
            snap[0] = self.snapshot()
            return not snap[0].of_image(self.image) and not self.d.processes_running(VORLIX_EXE)
        try:
            wait_until(ended, timeout=LIMIT, what="every process of vorlix.exe to end")
        except TimeoutError:
            pass
        if not snap[0].tray_visible:
            self.d.probe("show-taskbar")
