"""Throwaway X desktops for driving Vorlix the way a person would see it.

A desktop here is a real X server (xserver.py: Xvfb, or Xorg with the dummy video driver
when two monitors are needed), a real window manager and a real panel (openbox_tint2.py),
in a private temporary folder.  The server is read through python3-xlib (xwindows.py);
input goes in with xdotool, pictures come out with ImageMagick's import.

Use a desktop as a context manager so that every process it started is
stopped again, whatever happens in between:

    with desktop.Desktop.xvfb(1024, 768) as d:
        d.paint_root(picture)
        shot = d.screenshot()
"""

import io
import os
import re
import shutil
import subprocess
import tempfile
import time

import pictures
from PIL import Image

import openbox_tint2
import processes
import xserver
import xwindows
# The names the test files and the other desktops import from here.
from processes import (DesktopError, DesktopUnavailable, Program, StandIn,  # noqa: F401
                       holds_for, stop_process, wait_until)
from xserver import free_display_numbers  # noqa: F401
from xwindows import CursorPicture, Monitor, WindowInfo  # noqa: F401

_die_with_parent = processes.die_with_parent
_install_sigterm_handler = processes.install_sigterm_handler

# What the desktop answers straight from the server (see xwindows.XWindows).
_READS = ("values", "atoms", "strings", "window_ids", "window_info", "normal_hints",
          "property_names", "children", "descendants", "top_level_of", "is_ancestor",
          "selection_owner", "monitors", "pointer_cursor", "show_desktop", "ask_to_activate")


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
        self.x = None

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

    def __getattr__(self, name):
        if name in _READS and self.__dict__.get("x") is not None:
            return getattr(self.x, name)
        raise AttributeError(name)

    def start(self):
        self.tmp = tempfile.mkdtemp(prefix="vorlix-desktop-")
        home = os.path.join(self.tmp, "home")
        for sub in ("", ".config", ".cache", "runtime"):
            os.makedirs(os.path.join(home, sub), exist_ok=True)
        os.chmod(os.path.join(home, "runtime"), 0o700)
        processes.keep_alive_until_exit(self)
        try:
            if self.kind == "xvfb":
                self.server, self.display = xserver.start_xvfb(
                    self.tmp, self.width, self.height, self.depth, self.server_args)
            else:
                self.server, self.display = xserver.start_dummy_xorg(
                    self.tmp, self.width, self.height)
            self.env = _tool_env(self.display, home)
            self.x = xwindows.XWindows(self.display)
            if self.kind == "xorg-dummy":
                self._lay_out_monitors()
            if self.want_wm:
                self.wm = openbox_tint2.start_openbox(self)
            if self.want_panel:
                expected = len(self.monitors()) if self.kind == "xorg-dummy" else 1
                self.panel, self.docks = openbox_tint2.start_tint2(self, expected)
                # tint2 fills in its text a moment after mapping; wait for a still picture.
                self.wait_still(timeout=10)
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self):
        """Stop everything this desktop started, newest first."""
        for prog in reversed(self.programs):
            prog.stop()
        self.programs = []
        if self.x is not None:
            self.x.close()
        for attr in ("panel", "wm", "server"):
            stop_process(getattr(self, attr))
            setattr(self, attr, None)
        if self.tmp and not os.environ.get("VORLIX_DESKTOP_KEEP"):
            shutil.rmtree(self.tmp, ignore_errors=True)
        processes.forget(self)

    def _spawn(self, argv, log_name, env=None):
        return processes.spawn(argv, os.path.join(self.tmp, log_name), env=env)

    def log(self, name):
        """The end of one of the desktop's log files."""
        return processes.log_tail(os.path.join(self.tmp, name))

    _log = log

    def _lay_out_monitors(self):
        xserver.MonitorLayout(self.run).apply(self.outputs, self.primary_index)
        want = sorted((w, h, x, y) for w, h, x, y in self.outputs)
        got = lambda: sorted((m.width, m.height, m.x, m.y) for m in self.monitors())  # noqa: E731
        wait_until(lambda: got() == want, timeout=10, what=f"the monitor layout {want}",
                   seen=got)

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
        return wait_until(still, timeout=timeout, interval=0.1, what="a still screen",
                          seen=lambda: f"a change {time.monotonic() - last[1]:.1f}s ago")

    def covered_boxes(self):
        """Boxes of the viewable top-level windows (frames included)."""
        boxes = []
        for wid in self.children():
            info = self.window_info(wid)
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
        mask = pictures.mask_without(image.size, self.covered_boxes())
        seen = [None]

        def shows():
            seen[0] = pictures.largest_difference(self.screenshot(), image, mask)
            return seen[0] <= tolerance
        wait_until(shows, timeout=timeout, interval=0.2, what="the painted root picture",
                   seen=lambda: f"a pixel off by {seen[0]} (allowed {tolerance})")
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

    def frame_extents(self, wid):
        """(left, right, top, bottom) of the window manager's frame, 0s without one."""
        parts = self.values(wid, "_NET_FRAME_EXTENTS")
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

    def active_window(self):
        ids = self.window_ids("_NET_ACTIVE_WINDOW")
        return ids[0] if ids else None

    # -- the pointer's picture ----------------------------------------------

    def reference_cursors(self, theme_names=(), font_glyphs=()):
        """Pictures of named theme cursors and core cursor-font glyphs.

        They are found as the cursor library programs use finds them, so a
        program's pointer can be compared with them picture for picture.  Names the
        theme does not have are left out.
        """
        refs = {}
        for name in theme_names:
            pic = self.x.theme_cursor(name, self.program_env())
            if pic is not None:
                refs[name] = pic
        for glyph_name, glyph in font_glyphs:
            # Xlib makes a cursor-font glyph from the theme's picture of the same name
            # where the theme has one, and from the font only where it has not.
            refs[f"font:{glyph_name}"] = (self.x.theme_cursor(glyph_name, self.program_env())
                                          or self.x.font_cursor(glyph))
        return refs

    # -- input ------------------------------------------------------------

    def pointer_position(self):
        p = self.x.root.query_pointer()
        return p.root_x, p.root_y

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
        if wid is None:
            wid = self.x.client_titled(title)
            if wid is None:
                raise DesktopError(f"no window titled {title!r} to close among "
                                   f"{len(self.window_ids('_NET_CLIENT_LIST'))} managed windows")
        self.x.close_window(wid)
