"""Throwaway X desktops for driving Vorlix the way a person would see it.

A desktop here is a real X server (Xvfb, or Xorg with the dummy video driver
when two monitors are needed), a real window manager (openbox) and a real
panel (tint2), each with its own configuration in a private temporary folder
so nothing from the user's own setup leaks in.  Everything is driven with the
ordinary command line tools: xdotool, xprop, xwininfo, xrandr, wmctrl and
ImageMagick's display/import.

Use a desktop as a context manager so that every process it started is
stopped again, whatever happens in between:

    with desktop.Desktop.xvfb(1024, 768) as d:
        d.paint_root(picture)
        shot = d.screenshot()
"""

import atexit
import ctypes
import io
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass


def _restart_under_python_with_pillow():
    # Some machines put a Python without Pillow first on PATH while the
    # system one has it; running the same command line again under the
    # system interpreter is kinder than failing on a missing import.
    candidate = "/usr/bin/python3"
    if os.environ.get("VORLIX_DESKTOP_REEXEC") or not os.path.exists(candidate):
        return
    if os.path.realpath(sys.executable) == os.path.realpath(candidate):
        return
    os.environ["VORLIX_DESKTOP_REEXEC"] = "1"
    sys.stdout.flush()
    sys.stderr.flush()
    os.execv(candidate, [candidate] + list(sys.orig_argv[1:]))


try:
    from PIL import Image, ImageChops
except ImportError:
    _restart_under_python_with_pillow()
    raise


class DesktopError(RuntimeError):
    """A part of the virtual desktop could not be started or used."""


class DesktopUnavailable(DesktopError):
    """This machine cannot run the kind of desktop that was asked for."""


# ---------------------------------------------------------------------------
# Waiting


def wait_until(predicate, timeout=10.0, interval=0.05, what="the condition"):
    """Call predicate until it returns something true and return that value.

    Raises TimeoutError naming `what` once `timeout` seconds have passed, so a
    hung program turns into a readable failure instead of a stuck test.
    """
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out after {timeout:g}s waiting for {what}")
        time.sleep(interval)


def holds_for(predicate, duration=1.0, interval=0.05):
    """True if predicate stays true for the whole of `duration` seconds."""
    deadline = time.monotonic() + duration
    while time.monotonic() < deadline:
        if not predicate():
            return False
        time.sleep(interval)
    return bool(predicate())


# ---------------------------------------------------------------------------
# Child processes

_PR_SET_PDEATHSIG = 1
_libc = None


def _die_with_parent():
    # Runs in the child between fork and exec.  If the test runner is killed
    # (a CTest timeout, say) the kernel then stops the X server and friends
    # too, instead of leaving them behind holding a display number.
    global _libc
    try:
        if _libc is None:
            _libc = ctypes.CDLL(None, use_errno=True)
        _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)
    except Exception:
        pass


_live_desktops = []
_sigterm_installed = False


def _stop_everything_and_die(signum, frame):
    # unittest records any exception raised inside a test as an error and
    # carries on, so raising here would not stop the run; instead every
    # desktop is stopped on the spot and the signal is taken as meant.
    for d in list(_live_desktops):
        try:
            d.stop()
        except Exception:
            pass
    signal.signal(signum, signal.SIG_DFL)
    os.kill(os.getpid(), signum)


def _install_sigterm_handler():
    # A SIGTERM (as CTest sends on timeout) must not leave X servers behind.
    global _sigterm_installed
    if _sigterm_installed:
        return
    try:
        if signal.getsignal(signal.SIGTERM) in (signal.SIG_DFL, None):
            signal.signal(signal.SIGTERM, _stop_everything_and_die)
        _sigterm_installed = True
    except ValueError:
        # Not the main thread; the parent-death signal still covers us.
        pass


def _stop_at_exit():
    for d in list(_live_desktops):
        d.stop()


atexit.register(_stop_at_exit)


def stop_process(proc, timeout=5.0):
    """Terminate a Popen politely, then firmly; return its exit status."""
    if proc is None:
        return None
    if proc.poll() is None:
        try:
            proc.terminate()
            proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout=timeout)
        except ProcessLookupError:
            pass
    return proc.returncode


class _Area:
    """What monitors and windows share: a rectangle on the root window."""

    @property
    def box(self):
        """The area as a PIL crop box (left, top, right, bottom)."""
        return (self.x, self.y, self.x + self.width, self.y + self.height)

    @property
    def centre(self):
        return (self.x + self.width / 2.0, self.y + self.height / 2.0)


@dataclass
class Monitor(_Area):
    name: str
    x: int
    y: int
    width: int
    height: int
    primary: bool


@dataclass
class WindowInfo(_Area):
    wid: int
    x: int
    y: int
    width: int
    height: int
    map_state: str
    override_redirect: bool

    @property
    def viewable(self):
        return self.map_state == "IsViewable"


class Program:
    """A program started on a desktop, with its output kept in files."""

    def __init__(self, argv, env, workdir, name="program"):
        self.argv = list(argv)
        self.env = env
        self._out_path = os.path.join(workdir, f"{name}-{id(self):x}.stdout")
        self._err_path = os.path.join(workdir, f"{name}-{id(self):x}.stderr")
        with open(self._out_path, "wb") as out, open(self._err_path, "wb") as err:
            self.proc = subprocess.Popen(
                self.argv, env=env, stdin=subprocess.DEVNULL, stdout=out,
                stderr=err, preexec_fn=_die_with_parent)
        self.pid = self.proc.pid

    @property
    def running(self):
        return self.proc.poll() is None

    @property
    def returncode(self):
        return self.proc.poll()

    def wait(self, timeout=10.0):
        """Wait for the program to end and return its exit status.

        Raises TimeoutError (and leaves it running) if it does not end.
        """
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError(
                f"{self.argv[0]} still running after {timeout:g}s") from None

    def stop(self):
        return stop_process(self.proc)

    def stderr(self):
        with open(self._err_path, "r", errors="replace") as f:
            return f.read()

    def stdout(self):
        with open(self._out_path, "r", errors="replace") as f:
            return f.read()


class StandIn:
    """A recording stand-in for a command looked up on PATH.

    The script appends one record per run to a log and exits 0, so a test can
    see exactly which arguments a program handed to, say, xdg-open.
    """

    def __init__(self, workdir, command="xdg-open"):
        self.dir = tempfile.mkdtemp(prefix="standin-", dir=workdir)
        self.log = os.path.join(self.dir, "calls.log")
        self.command = command
        path = os.path.join(self.dir, command)
        # Arguments are written NUL-separated so spaces and newlines inside
        # one argument cannot be mistaken for argument boundaries.
        script = (
            "#!/bin/sh\n"
            f"log='{self.log}'\n"
            "{ printf 'CALL\\0'; for a in \"$@\"; do printf 'ARG\\0%s\\0' \"$a\"; done;"
            " printf 'END\\0'; } >> \"$log\"\n"
            "exit 0\n")
        with open(path, "w") as f:
            f.write(script)
        os.chmod(path, 0o755)

    def calls(self):
        """Each run so far, as its list of arguments, oldest first."""
        if not os.path.exists(self.log):
            return []
        with open(self.log, "rb") as f:
            parts = f.read().split(b"\0")
        calls, current, i = [], None, 0
        while i < len(parts):
            token = parts[i]
            if token == b"CALL":
                current = []
            elif token == b"ARG" and current is not None and i + 1 < len(parts):
                current.append(parts[i + 1].decode("utf-8", "replace"))
                i += 1
            elif token == b"END" and current is not None:
                calls.append(current)
                current = None
            i += 1
        return calls

    def clear(self):
        if os.path.exists(self.log):
            os.remove(self.log)


# ---------------------------------------------------------------------------
# The pointer's picture, read through XFixes

class _XFixesCursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong),
                ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


@dataclass
class CursorPicture:
    name: str
    hotspot: tuple
    image: object  # an RGBA PIL image

    def same_as(self, other):
        return (self.hotspot == other.hotspot and self.image.size == other.image.size
                and self.image.tobytes() == other.image.tobytes())


class _Xlib:
    """Just enough of Xlib, XFixes and Xcursor (through ctypes) to read the
    pointer's picture; none of the command line tools can show it."""

    def __init__(self, display):
        c = ctypes
        try:
            self.x11 = c.CDLL("libX11.so.6")
            self.xfixes = c.CDLL("libXfixes.so.3")
        except OSError as e:
            raise DesktopUnavailable(f"cannot load Xlib/XFixes: {e}")
        try:
            self.xcursor = c.CDLL("libXcursor.so.1")
        except OSError:
            self.xcursor = None
        x, xf = self.x11, self.xfixes
        x.XOpenDisplay.restype = c.c_void_p
        x.XOpenDisplay.argtypes = [c.c_char_p]
        x.XCloseDisplay.argtypes = [c.c_void_p]
        x.XDefaultRootWindow.restype = c.c_ulong
        x.XDefaultRootWindow.argtypes = [c.c_void_p]
        x.XSync.argtypes = [c.c_void_p, c.c_int]
        x.XFree.argtypes = [c.c_void_p]
        x.XGrabPointer.argtypes = [c.c_void_p, c.c_ulong, c.c_int, c.c_uint, c.c_int,
                                   c.c_int, c.c_ulong, c.c_ulong, c.c_ulong]
        x.XUngrabPointer.argtypes = [c.c_void_p, c.c_ulong]
        x.XFreeCursor.argtypes = [c.c_void_p, c.c_ulong]
        x.XCreateFontCursor.restype = c.c_ulong
        x.XCreateFontCursor.argtypes = [c.c_void_p, c.c_uint]
        xf.XFixesQueryVersion.argtypes = [c.c_void_p, c.POINTER(c.c_int), c.POINTER(c.c_int)]
        xf.XFixesGetCursorImage.restype = c.POINTER(_XFixesCursorImage)
        xf.XFixesGetCursorImage.argtypes = [c.c_void_p]
        if self.xcursor is not None:
            self.xcursor.XcursorLibraryLoadCursor.restype = c.c_ulong
            self.xcursor.XcursorLibraryLoadCursor.argtypes = [c.c_void_p, c.c_char_p]
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise DesktopError(f"cannot open display {display}")
        major, minor = c.c_int(6), c.c_int(0)
        xf.XFixesQueryVersion(self.dpy, major, minor)
        self.root = x.XDefaultRootWindow(self.dpy)

    def close(self):
        if self.dpy:
            self.x11.XCloseDisplay(self.dpy)
            self.dpy = None

    def current(self):
        self.x11.XSync(self.dpy, 0)
        ptr = self.xfixes.XFixesGetCursorImage(self.dpy)
        if not ptr:
            raise DesktopError("XFixesGetCursorImage failed")
        img = ptr.contents
        w, h = img.width, img.height
        # Each pixel is premultiplied ARGB in the low 32 bits of a long.
        data = bytearray()
        for i in range(w * h):
            v = img.pixels[i] & 0xFFFFFFFF
            data += bytes(((v >> 16) & 255, (v >> 8) & 255, v & 255, v >> 24))
        pic = CursorPicture((img.name or b"").decode("latin-1"), (img.xhot, img.yhot),
                            Image.frombytes("RGBA", (w, h), bytes(data)))
        self.x11.XFree(ptr)
        return pic

    def while_grabbed_with(self, cursor):
        # GrabModeAsync is 1; a grab with a cursor shows that cursor wherever
        # the pointer is, without needing a window of our own.
        status = self.x11.XGrabPointer(self.dpy, self.root, 0, 0, 1, 1, 0, cursor, 0)
        if status != 0:
            raise DesktopError(f"could not grab the pointer (status {status})")
        try:
            return self.current()
        finally:
            self.x11.XUngrabPointer(self.dpy, 0)
            self.x11.XFreeCursor(self.dpy, cursor)
            self.x11.XSync(self.dpy, 0)


# ---------------------------------------------------------------------------
# Configuration files of our own

_OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <resistance><strength>0</strength><screen_edge_strength>0</screen_edge_strength></resistance>
  <focus>
    <focusNew>yes</focusNew>
    <followMouse>no</followMouse>
    <focusLast>yes</focusLast>
  </focus>
  <placement>
    <policy>Smart</policy>
    <center>no</center>
    <monitor>Primary</monitor>
    <primaryMonitor>1</primaryMonitor>
  </placement>
  <theme>
    <name>Clearlooks</name>
    <titleLayout>NLIMC</titleLayout>
    <keepBorder>yes</keepBorder>
    <animateIconify>no</animateIconify>
  </theme>
  <desktops><number>1</number><popupTime>0</popupTime></desktops>
  <resize><drawContents>yes</drawContents><popupShow>Never</popupShow></resize>
  <applications/>
  <keyboard>
    <keybind key="A-Tab">
      <action name="NextWindow">
        <finalactions><action name="Focus"/><action name="Raise"/><action name="Unshade"/></finalactions>
      </action>
    </keybind>
  </keyboard>
  <mouse>
    <dragThreshold>8</dragThreshold>
    <doubleClickTime>200</doubleClickTime>
    <screenEdgeWarpTime>0</screenEdgeWarpTime>
    <context name="Client">
      <mousebind button="Left" action="Press">
        <action name="Focus"/><action name="Raise"/>
      </mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press">
        <action name="Focus"/><action name="Raise"/>
      </mousebind>
    </context>
    <context name="Close">
      <mousebind button="Left" action="Press">
        <action name="Focus"/><action name="Raise"/>
      </mousebind>
      <mousebind button="Left" action="Click">
        <action name="Close"/>
      </mousebind>
    </context>
  </mouse>
  <menu><hideDelay>0</hideDelay></menu>
</openbox_config>
"""

# The panel is deliberately loud: a solid blue bar with an orange text block
# at its left end, so a screen grab that lost it (or mirrored it) shows.
_TINT2RC = """# Background 1: the panel itself.
rounded = 0
border_width = 0
background_color = #1f5fd0 100
border_color = #000000 0

# Background 2: the text block and task buttons.
rounded = 0
border_width = 2
background_color = #f09a10 100
border_color = #ffffff 100

panel_items = ET
panel_monitor = all
panel_position = bottom center horizontal
panel_size = 100% 30
panel_margin = 0 0
panel_padding = 4 3 6
panel_background_id = 1
panel_layer = top
panel_dock = 0
wm_menu = 0
strut_policy = follow_size
autohide = 0
disable_transparency = 1
mouse_effects = 0
font_shadow = 0

execp = new
execp_command = echo 'Test desktop panel'
execp_interval = 0
execp_continuous = 0
execp_has_icon = 0
execp_cache_icon = 0
execp_centered = 1
execp_font = DejaVu Sans Bold 10
execp_font_color = #101010 100
execp_padding = 8 2
execp_background_id = 2
execp_tooltip =

taskbar_mode = single_desktop
taskbar_padding = 0 0 4
taskbar_background_id = 0
taskbar_active_background_id = 0
taskbar_name = 0
task_text = 1
task_icon = 0
task_centered = 1
task_tooltip = 0
task_maximum_size = 160 24
task_padding = 4 2 4
task_font = DejaVu Sans 9
task_font_color = #000000 100
task_background_id = 2
task_active_background_id = 2
"""


def _tool_env(display, home):
    env = {k: v for k, v in os.environ.items()
           if k not in ("WAYLAND_DISPLAY", "XAUTHORITY", "DESKTOP_SESSION",
                        "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE")}
    env["DISPLAY"] = display
    env["HOME"] = home
    env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
    env["XDG_CACHE_HOME"] = os.path.join(home, ".cache")
    env["XDG_RUNTIME_DIR"] = os.path.join(home, "runtime")
    return env


def _display_taken(n):
    # A server that was killed leaves its lock and socket behind; the next server started on
    # the number sees that the lock's process is gone and takes both over, so such a number
    # is free. Without a lock whose owner can be asked, the number counts as taken.
    lock = f"/tmp/.X{n}-lock"
    try:
        with open(lock) as f:
            owner = int(f.read().strip())
    except FileNotFoundError:
        return os.path.exists(f"/tmp/.X11-unix/X{n}")
    except (OSError, ValueError):
        return True
    try:
        os.kill(owner, 0)
    except ProcessLookupError:
        return False
    except OSError:
        pass
    return True


def free_display_numbers(first=None, count=200):
    """Display numbers that look unused, starting somewhere per process.

    Starting at an offset taken from the process id keeps test files that
    CTest runs side by side from all fighting over the same number.
    """
    if first is None:
        first = 20 + (os.getpid() % 60) * 3
    for n in range(first, first + count):
        if not _display_taken(n):
            yield n


# ---------------------------------------------------------------------------
# The desktop


class Desktop:
    """An X server with openbox and tint2, stopped again on exit.

    Build one with Desktop.xvfb(...) or Desktop.dummy_monitors(...).
    """

    def __init__(self, kind, width=1024, height=768, depth=24, outputs=None,
                 primary=None, window_manager=True, panel=True):
        self.kind = kind
        self.width = width
        self.height = height
        self.depth = depth
        self.outputs = outputs
        self.primary_index = primary
        self.want_wm = window_manager
        self.want_panel = panel
        self.tmp = None
        self.display = None
        self.server = None
        self.wm = None
        self.panel = None
        self.docks = []
        self.env = None
        self.programs = []
        self.server_args = []

    # -- construction -------------------------------------------------------

    @classmethod
    def xvfb(cls, width=1024, height=768, depth=24, window_manager=True, panel=True,
             server_args=()):
        """A single-monitor Xvfb desktop of the given size and depth.

        `server_args` go to Xvfb as they are, e.g. ("-extension", "MIT-SHM")
        for a server without that extension.
        """
        d = cls("xvfb", width, height, depth, window_manager=window_manager,
                panel=panel)
        d.server_args = list(server_args)
        return d

    @classmethod
    def dummy_monitors(cls, outputs=((1024, 768, 0, 0), (1280, 1024, 1024, 0)),
                       primary=1, window_manager=True, panel=True):
        """A multi-monitor desktop on Xorg's dummy driver.

        `outputs` is a list of (width, height, x, y), one per monitor, in the
        order of the driver's outputs; `primary` is the index of the primary.
        """
        width = max(w + x for w, h, x, y in outputs)
        height = max(h + y for w, h, x, y in outputs)
        return cls("xorg-dummy", width, height, 24, outputs=list(outputs),
                   primary=primary, window_manager=window_manager, panel=panel)

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def start(self):
        _install_sigterm_handler()
        self.tmp = tempfile.mkdtemp(prefix="vorlix-desktop-")
        home = os.path.join(self.tmp, "home")
        for sub in ("", ".config", ".cache", "runtime"):
            os.makedirs(os.path.join(home, sub), exist_ok=True)
        os.chmod(os.path.join(home, "runtime"), 0o700)
        _live_desktops.append(self)
        try:
            if self.kind == "xvfb":
                self._start_xvfb()
            else:
                self._start_dummy_xorg()
            self.env = _tool_env(self.display, home)
            if self.kind == "xorg-dummy":
                self._lay_out_monitors()
            if self.want_wm:
                self._start_openbox()
            if self.want_panel:
                self._start_tint2()
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self):
        """Stop everything this desktop started, newest first."""
        for prog in reversed(self.programs):
            prog.stop()
        self.programs = []
        for attr in ("panel", "wm", "server"):
            stop_process(getattr(self, attr))
            setattr(self, attr, None)
        if self.tmp and not os.environ.get("VORLIX_DESKTOP_KEEP"):
            shutil.rmtree(self.tmp, ignore_errors=True)
        if self in _live_desktops:
            _live_desktops.remove(self)

    def _spawn(self, argv, log_name, env=None):
        log = open(os.path.join(self.tmp, log_name), "wb")
        try:
            return subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log,
                                    stderr=subprocess.STDOUT, env=env,
                                    preexec_fn=_die_with_parent)
        finally:
            log.close()

    def _log(self, name):
        try:
            with open(os.path.join(self.tmp, name), errors="replace") as f:
                return f.read()[-3000:]
        except OSError:
            return ""

    def _answers(self, display):
        r = subprocess.run(["xdpyinfo", "-display", display],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return r.returncode == 0

    def _start_server(self, make_argv, log_name, timeout):
        """Start an X server on the first free display number that works."""
        tried = []
        for n in free_display_numbers():
            if len(tried) >= 8:
                break
            display = f":{n}"
            tried.append(display)
            proc = self._spawn(make_argv(n), log_name)
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                if proc.poll() is not None:
                    break
                if self._answers(display):
                    self.server, self.display = proc, display
                    return
                time.sleep(0.05)
            log = self._log(log_name)
            stop_process(proc)
            if "already active" in log or "Server is already active" in log:
                continue  # someone took the number between our check and now
            raise DesktopError(
                f"X server on {display} did not come up (exit status "
                f"{proc.returncode}); its log ends:\n{log}")
        raise DesktopError(f"no free display number worked (tried {tried})")

    def _start_xvfb(self):
        if shutil.which("Xvfb") is None:
            raise DesktopUnavailable("Xvfb is not installed")
        geometry = f"{self.width}x{self.height}x{self.depth}"
        # Xvfb takes a free display number itself and writes it down once it accepts
        # clients: nothing else can take the number between a look and the start, as it
        # could with a number picked here, however many desktops start side by side.
        read_end, write_end = os.pipe()
        log = open(os.path.join(self.tmp, "xvfb.log"), "wb")
        try:
            proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", geometry, "-nolisten",
                 "tcp", "-noreset"] + self.server_args,
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                pass_fds=(write_end,), preexec_fn=_die_with_parent)
        finally:
            os.close(write_end)
            log.close()
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            ready, _, _ = select.select([pipe], [], [], 30)
            if ready:
                number = pipe.readline().strip()
        if not number.isdigit():
            stop_process(proc)
            raise DesktopError(f"Xvfb named no display within 30 s (exit status {proc.returncode}); "
                               f"its log ends:\n{self._log('xvfb.log')}")
        self.server, self.display = proc, f":{number.decode()}"

    # -- Xorg with the dummy driver -------------------------------------------

    def _xorg_conf(self):
        virtual_w = max(self.width, 2304)
        virtual_h = max(self.height, 1024)
        return f"""Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoAddGPU" "false"
    Option "AutoBindGPU" "false"
    Option "DontVTSwitch" "true"
    Option "BlankTime" "0"
    Option "StandbyTime" "0"
    Option "SuspendTime" "0"
    Option "OffTime" "0"
EndSection

Section "Device"
    Identifier "vorlix-dummy-card"
    Driver "dummy"
    VideoRam 256000
EndSection

Section "Monitor"
    Identifier "vorlix-dummy-monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
EndSection

Section "Screen"
    Identifier "vorlix-dummy-screen"
    Device "vorlix-dummy-card"
    Monitor "vorlix-dummy-monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual {virtual_w} {virtual_h}
    EndSubSection
EndSection
"""

    def _start_dummy_xorg(self):
        if shutil.which("Xorg") is None:
            raise DesktopUnavailable("Xorg is not installed")
        drivers = ["/usr/lib/xorg/modules/drivers/dummy_drv.so",
                   "/usr/lib64/xorg/modules/drivers/dummy_drv.so"]
        if not any(os.path.exists(p) for p in drivers):
            raise DesktopUnavailable("the Xorg dummy video driver is not installed")
        if os.geteuid() != 0:
            raise DesktopUnavailable("Xorg with a private config file needs root here")
        conf = os.path.join(self.tmp, "xorg.conf")
        with open(conf, "w") as f:
            f.write(self._xorg_conf())
        # An empty config directory would make Xorg fall back to the system
        # one, so it gets one harmless file of its own.
        confdir = os.path.join(self.tmp, "xorg.conf.d")
        os.makedirs(confdir, exist_ok=True)
        with open(os.path.join(confdir, "00-nothing.conf"), "w") as f:
            f.write("# Deliberately empty.\n")
        logfile = os.path.join(self.tmp, "xorg.log")
        try:
            self._start_server(
                lambda n: ["Xorg", f":{n}", "-config", conf, "-configdir", confdir,
                           "-noreset", "-nolisten", "tcp", "-logfile", logfile,
                           "+extension", "RANDR"],
                "xorg.out", timeout=20)
        except DesktopError as e:
            detail = ""
            if os.path.exists(logfile):
                with open(logfile, errors="replace") as f:
                    errors = [l.rstrip() for l in f if "(EE)" in l]
                detail = "\n".join(errors[-15:])
            raise DesktopUnavailable(f"Xorg with the dummy driver did not start: {e}\n{detail}")

    def _xrandr(self, *args):
        return self.run(["xrandr", *args], check=True).stdout

    def _randr_outputs(self):
        """Output names in the server's order, and all mode names it knows."""
        text = self._xrandr("--query")
        outputs, modes = [], set()
        for line in text.splitlines():
            m = re.match(r"^(\S+) (connected|disconnected)", line)
            if m:
                outputs.append(m.group(1))
                continue
            m = re.match(r"^\s+(\S+)\s", line)
            if m:
                modes.add(m.group(1))
        return outputs, modes

    def _ensure_mode(self, width, height, known):
        name = f"{width}x{height}"
        if name in known:
            return name
        # The driver's built-in list lacks this size: make one up with gtf.
        out = self.run(["gtf", str(width), str(height), "60"], check=True).stdout
        m = re.search(r'Modeline\s+"[^"]+"\s+(.*)', out)
        if not m:
            raise DesktopError(f"gtf gave no modeline for {name}: {out!r}")
        name = f"{width}x{height}_vorlix"
        fields = m.group(1).split()
        # gtf rounds the width up to a multiple of 8; the visible size must be
        # exactly what was asked for, and the sync timings still follow it.
        fields[1], fields[5] = str(width), str(height)
        self._xrandr("--newmode", name, *fields)
        known.add(name)
        return name

    def _lay_out_monitors(self):
        outputs, modes = self._randr_outputs()
        if len(outputs) < len(self.outputs):
            raise DesktopUnavailable(
                f"the dummy driver offers {len(outputs)} output(s) ({outputs}), "
                f"{len(self.outputs)} needed")
        args = []
        for i, (w, h, x, y) in enumerate(self.outputs):
            mode = self._ensure_mode(w, h, modes)
            # Adding a mode that is already there fails harmlessly.
            self.run(["xrandr", "--addmode", outputs[i], mode], check=False)
            args += ["--output", outputs[i], "--mode", mode, "--pos", f"{x}x{y}"]
            if i == self.primary_index:
                args.append("--primary")
        self._xrandr(*args)
        want = sorted((w, h, x, y) for w, h, x, y in self.outputs)
        wait_until(lambda: sorted((m.width, m.height, m.x, m.y)
                                  for m in self.monitors()) == want,
                   timeout=10, what=f"the monitor layout {want}")

    # -- window manager and panel --------------------------------------------

    def _start_openbox(self):
        rc = os.path.join(self.tmp, "openbox-rc.xml")
        with open(rc, "w") as f:
            f.write(_OPENBOX_RC)
        self.wm = self._spawn(["openbox", "--config-file", rc, "--sm-disable"],
                              "openbox.log", env=self.env)

        def wm_ready():
            if self.wm.poll() is not None:
                raise DesktopError("openbox exited early:\n" + self._log("openbox.log"))
            return "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout
        wait_until(wm_ready, timeout=15, what="openbox to manage the screen")

    def _start_tint2(self):
        rc = os.path.join(self.tmp, "tint2rc")
        with open(rc, "w") as f:
            f.write(_TINT2RC)
        self.panel = self._spawn(["tint2", "-c", rc], "tint2.log", env=self.env)
        expected = len(self.monitors()) if self.kind == "xorg-dummy" else 1

        def panels_mapped():
            if self.panel.poll() is not None:
                raise DesktopError("tint2 exited early:\n" + self._log("tint2.log"))
            docks = [w for w in self.find_windows(cls="^tint2$")
                     if "_NET_WM_WINDOW_TYPE_DOCK" in self.atoms(w, "_NET_WM_WINDOW_TYPE")
                     and self.window_info(w).viewable]
            return docks if len(docks) >= expected else None
        self.docks = wait_until(panels_mapped, timeout=15, what="the tint2 panel")
        # tint2 fills in its text a moment after mapping; wait for a still picture.
        self.wait_still(timeout=10)

    # -- running X clients ------------------------------------------------

    def run(self, argv, check=False, timeout=30, input=None):
        """Run an X client on this display and return the CompletedProcess."""
        r = subprocess.run(argv, env=self.env, input=input, capture_output=True,
                           timeout=timeout, text=input is None or isinstance(input, str))
        if check and r.returncode != 0:
            raise DesktopError(f"{' '.join(argv)} failed ({r.returncode}): {r.stderr}")
        return r

    def program_env(self, path_prefix=None, extra=None, unset=()):
        """The environment a program started from this desktop's session gets."""
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY")}
        env["DISPLAY"] = self.display
        env["XDG_RUNTIME_DIR"] = self.env["XDG_RUNTIME_DIR"]
        env["XDG_SESSION_TYPE"] = "x11"
        if path_prefix:
            env["PATH"] = path_prefix + os.pathsep + env.get("PATH", "/usr/bin:/bin")
        if extra:
            env.update(extra)
        for key in unset:
            env.pop(key, None)
        return env

    def start_program(self, argv, path_prefix=None, extra_env=None, name="program"):
        """Start a program on this desktop; it is stopped with the desktop."""
        prog = Program(argv, self.program_env(path_prefix, extra_env), self.tmp, name)
        self.programs.append(prog)
        return prog

    def stand_in(self, command="xdg-open"):
        return StandIn(self.tmp, command)

    # -- the screen ---------------------------------------------------------

    def monitors(self):
        """The RandR monitors; none on a server without RandR."""
        r = self.run(["xrandr", "--listmonitors"])
        if r.returncode != 0 and "RandR extension missing" in r.stderr:
            return []
        if r.returncode != 0:
            raise DesktopError(f"xrandr --listmonitors failed ({r.returncode}): {r.stderr}")
        out = r.stdout
        found = []
        for line in out.splitlines():
            m = re.match(r"^\s*\d+:\s+\+?(\*?)(\S+)\s+(\d+)/\d+x(\d+)/\d+\+(\d+)\+(\d+)", line)
            if m:
                found.append(Monitor(m.group(2), int(m.group(5)), int(m.group(6)),
                                     int(m.group(3)), int(m.group(4)), m.group(1) == "*"))
        return found

    def primary_monitor(self):
        """The primary monitor, or the first one when none is marked primary."""
        mons = self.monitors()
        for m in mons:
            if m.primary:
                return m
        if not mons:
            return Monitor("screen", 0, 0, self.width, self.height, True)
        return mons[0]

    def screenshot(self, box=None):
        """The root window's picture as an RGB PIL image (cropped to box)."""
        r = subprocess.run(["import", "-window", "root", "png:-"], env=self.env,
                           capture_output=True, timeout=30)
        if r.returncode != 0 or not r.stdout:
            raise DesktopError(f"import failed: {r.stderr.decode(errors='replace')}")
        img = Image.open(io.BytesIO(r.stdout)).convert("RGB")
        return img.crop(box) if box else img

    def wait_still(self, box=None, settle=0.4, timeout=10):
        """Wait until the screen stops changing and return that picture."""
        last = [self.screenshot(box), time.monotonic()]

        def still():
            now = self.screenshot(box)
            if now.tobytes() != last[0].tobytes():
                last[:] = [now, time.monotonic()]
                return None
            return now if time.monotonic() - last[1] >= settle else None
        return wait_until(still, timeout=timeout, interval=0.1, what="a still screen")

    def covered_boxes(self):
        """Boxes of the viewable top-level windows (frames included)."""
        out = self.run(["xwininfo", "-root", "-children"], check=True).stdout
        boxes = []
        for wid in re.findall(r"^\s+(0x[0-9a-f]+)", out, re.M):
            info = self.window_info(int(wid, 16))
            if info and info.viewable:
                boxes.append(info.box)
        return boxes

    def paint_root(self, image, timeout=10):
        """Make `image` the root window's picture and wait until it shows.

        The picture becomes the root background, so it also comes back
        wherever a window is later unmapped.  Parts covered by windows (the
        panel) are left out of the check.  On a 16-bit screen the colours
        cannot come back exactly, so the check allows for the lost low bits.
        """
        image = image.convert("RGB")
        if image.size != (self.width, self.height):
            raise ValueError(f"picture is {image.size}, screen is {self.width}x{self.height}")
        path = os.path.join(self.tmp, f"root-{time.monotonic_ns()}.png")
        image.save(path)
        # display returns 1 after setting the root background even when it
        # worked, so its status says nothing; the read-back below decides.
        self.run(["display", "-window", "root", "+dither", path], check=False)
        tolerance = 0 if self.depth >= 24 else 12
        mask = Image.new("L", image.size, 255)
        for box in self.covered_boxes():
            mask.paste(0, box)

        def shows():
            diff = ImageChops.difference(self.screenshot(), image).convert("L")
            diff = ImageChops.multiply(diff, mask)
            return diff.getextrema()[1] <= tolerance
        wait_until(shows, timeout=timeout, interval=0.2, what="the painted root picture")
        os.remove(path)

    # -- windows ------------------------------------------------------------

    def find_windows(self, name=None, cls=None, only_visible=False):
        """Window ids whose WM_NAME / WM_CLASS match the given regular expressions."""
        argv = ["xdotool", "search"]
        if only_visible:
            argv.append("--onlyvisible")
        if name is None and cls is None:
            raise ValueError("give a name or a class pattern")
        argv += ["--name", name] if name is not None else ["--class", cls]
        ids = [int(x) for x in self.run(argv).stdout.split()]
        if name is not None and cls is not None:
            # xdotool matches one pattern at a time, so the class is checked here.
            rx = re.compile(cls)
            ids = [w for w in ids if any(rx.search(s) for s in self.strings(w, "WM_CLASS"))]
        return ids

    def xprop(self, wid, *props):
        """Raw `xprop -id` output for a window (all properties by default)."""
        r = self.run(["xprop", "-id", str(wid), *props])
        return r.stdout if r.returncode == 0 else ""

    def properties(self, wid):
        """A window's properties as {name: text after '=' or ':'}."""
        props, current = {}, None
        for line in self.xprop(wid).splitlines():
            m = re.match(r"^([A-Za-z_][A-Za-z0-9_]*)\(([^)]*)\)\s*(?:=\s?|:\s*)(.*)$", line)
            if m:
                current = m.group(1)
                props[current] = m.group(3)
            elif current and line.startswith(("\t", " ")):
                props[current] += "\n" + line.strip()
            else:
                current = None
        return props

    def atoms(self, wid, prop):
        """The atom names in an ATOM-list property, e.g. _NET_WM_STATE."""
        out = self.xprop(wid, prop)
        m = re.search(r"=\s*(.*)$", out.strip())
        if not m:
            return []
        return [a.strip() for a in m.group(1).split(",") if a.strip()]

    def strings(self, wid, prop):
        """The strings of a text property such as WM_NAME or WM_CLASS."""
        out = self.xprop(wid, prop)
        return [bytes(s, "latin-1").decode("unicode_escape")
                if "\\" in s else s
                for s in re.findall(r'"((?:[^"\\]|\\.)*)"', out)]

    def window_ids(self, prop, wid="root"):
        """Window ids in a WINDOW-list property (of the root by default)."""
        argv = ["xprop", "-root", prop] if wid == "root" else ["xprop", "-id", str(wid), prop]
        out = self.run(argv).stdout
        # xprop prints "NAME(WINDOW): window id # 0x..., 0x..." for these.
        m = re.match(r"^\S+\(WINDOW\)[:=]\s*(.*)$", out.strip(), re.S)
        return [int(x, 16) for x in re.findall(r"0x[0-9a-fA-F]+", m.group(1))] if m else []

    def window_info(self, wid):
        """Absolute geometry and map state from xwininfo, or None if it is gone."""
        r = self.run(["xwininfo", "-id", str(wid)])
        if r.returncode != 0:
            return None
        text = r.stdout

        def field(label):
            m = re.search(rf"^\s*{label}:\s*(\S+)", text, re.M)
            return m.group(1) if m else None
        try:
            return WindowInfo(wid, int(field("Absolute upper-left X")),
                              int(field("Absolute upper-left Y")), int(field("Width")),
                              int(field("Height")), field("Map State"),
                              field("Override Redirect State") == "yes")
        except (TypeError, ValueError):
            return None

    def frame_box(self, wid):
        """(left, top, right, bottom) of the window with the window manager's frame.

        From _NET_FRAME_EXTENTS where the window manager sets it, otherwise from the
        window manager's own window that holds the client (i3 sets no extents, nor do
        window managers of the tests' own).
        """
        info = self.window_info(wid)
        left, right, top, bottom = self.frame_extents(wid)
        if (left, right, top, bottom) != (0, 0, 0, 0):
            return (info.x - left, info.y - top, info.x + info.width + right,
                    info.y + info.height + bottom)
        holder = self.top_level_of(wid)
        outer = self.window_info(holder) if holder else None
        return outer.box if outer else info.box

    def top_level_of(self, wid):
        """The root's child that holds `wid` (its frame), or `wid` itself."""
        for _ in range(10):
            out = self.run(["xwininfo", "-tree", "-id", str(wid)]).stdout
            m = re.search(r"Parent window id: (0x[0-9a-f]+)", out)
            root = re.search(r"Root window id: (0x[0-9a-f]+)", out)
            if not m or not root or m.group(1) == root.group(1):
                return wid
            wid = int(m.group(1), 16)
        return wid

    def frame_extents(self, wid):
        """(left, right, top, bottom) of the window manager's frame, 0s without one."""
        text = self.properties(wid).get("_NET_FRAME_EXTENTS", "")
        parts = [int(p) for p in text.replace(" ", "").split(",") if p.strip().isdigit()]
        return tuple(parts) if len(parts) == 4 else (0, 0, 0, 0)

    def is_viewable(self, wid):
        info = self.window_info(wid)
        return bool(info and info.viewable)

    def dock_states(self):
        """{dock window id: viewable?} for the panels found at start-up."""
        return {w: self.is_viewable(w) for w in self.docks}

    def docks_on(self, monitor):
        """The start-up dock windows whose centre lies on `monitor`."""
        result = []
        for w in self.docks:
            info = self.window_info(w)
            if info:
                cx, cy = info.centre
                if monitor.x <= cx < monitor.x + monitor.width and \
                        monitor.y <= cy < monitor.y + monitor.height:
                    result.append(w)
        return result

    def focused_window(self):
        out = self.run(["xdotool", "getwindowfocus", "-f"]).stdout.strip()
        return int(out) if out.isdigit() else None

    # -- the pointer's picture ----------------------------------------------

    def pointer_cursor(self):
        """The picture the pointer shows right now, as a CursorPicture."""
        xl = _Xlib(self.display)
        try:
            return xl.current()
        finally:
            xl.close()

    def reference_cursors(self, theme_names=(), font_glyphs=()):
        """Pictures of named theme cursors and core cursor-font glyphs.

        They come out of the same libraries programs use, so a program's
        pointer can be compared with them picture for picture.  Names the
        theme does not have are left out.
        """
        xl = _Xlib(self.display)
        refs = {}
        try:
            for name in theme_names:
                if xl.xcursor is None:
                    break
                cursor = xl.xcursor.XcursorLibraryLoadCursor(xl.dpy, name.encode())
                if cursor:
                    refs[name] = xl.while_grabbed_with(cursor)
            for glyph_name, glyph in font_glyphs:
                refs[f"font:{glyph_name}"] = xl.while_grabbed_with(
                    xl.x11.XCreateFontCursor(xl.dpy, glyph))
        finally:
            xl.close()
        return refs

    # -- input ------------------------------------------------------------

    def pointer_position(self):
        out = self.run(["xdotool", "getmouselocation", "--shell"], check=True).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"])

    def move_pointer(self, x, y):
        x, y = int(x), int(y)
        # xdotool's --sync waits for the pointer to move, which never happens
        # when it is already there, so that case is left alone.
        if self.pointer_position() != (x, y):
            self.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True)

    def click(self, x, y, button=1):
        """Move the pointer to absolute (x, y) and click there."""
        self.move_pointer(x, y)
        self.run(["xdotool", "click", str(button)], check=True)

    def key(self, *keys):
        """Press and release each key (xdotool key names) on the focused window."""
        self.run(["xdotool", "key", "--delay", "60", *keys], check=True)

    def wm_close(self, wid=None, title=None):
        """Ask the window manager to close a window, as its close box would."""
        if wid is not None:
            self.run(["wmctrl", "-i", "-c", hex(wid)], check=True)
        else:
            self.run(["wmctrl", "-c", title], check=True)
