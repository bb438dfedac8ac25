"""Whole desktop sessions (XFCE, MATE, LXQt, i3, ...) on a throwaway Xvfb.

Each session runs as its own users do: its window manager, panels and desktop
under `dbus-run-session`, with a home of its own in the desktop's temporary
folder, so nothing of this machine's configuration is read or written.  A
terminal and one other ordinary window are opened first, so that the desktop
has something to list in its task lists and to re-tile when a panel goes.

    with sessions.start("xfce") as d:
        shot = d.screenshot()
"""

import os
import re
import shutil
import signal
import subprocess
import time

import desktop
from desktop import DesktopError, DesktopUnavailable, wait_until

_HERE = os.path.dirname(os.path.abspath(__file__))

_XFCE_NOTIFIER = "/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd"

# What each session runs, in order; every command stays in the session's bus.
# `needs` are the executables that must be installed for the session to run.
SESSIONS = {
    "xfce": dict(
        needs=["xfwm4", "xfce4-panel", "xfdesktop", _XFCE_NOTIFIER],
        # XFCE's own notifier, as an XFCE session starts it: its banners are windows no
        # window manager stacks.
        commands=[["xfwm4", "--compositor=on"], ["xfce4-panel"], ["xfdesktop"], [_XFCE_NOTIFIER]],
        notifier=True,
        # xfwm4 lists full screen among the actions of every window it shows; its window
        # menu and frame offer it to normal windows only, never to a dialog.
        listed_anyway=["_NET_WM_ACTION_FULLSCREEN"]),
    "mate": dict(
        needs=["marco", "mate-panel", "/usr/lib/mate-notification-daemon/mate-notification-daemon"],
        # MATE's own notifier, as a MATE session starts it.
        commands=[["marco", "--composite"], ["mate-panel"],
                  ["/usr/lib/mate-notification-daemon/mate-notification-daemon"]],
        notifier=True,
        # It leaves after half a minute or so without banners, and the session bus starts it
        # again for the next one; here the tests start it again themselves.
        restart_notifier=["/usr/lib/mate-notification-daemon/mate-notification-daemon"]),
    "lxqt": dict(
        needs=["openbox", "lxqt-panel"],
        commands=[["openbox", "--sm-disable"], ["lxqt-panel"]]),
    "plasma": dict(
        needs=["kwin_x11", "plasmashell"],
        commands=[["kwin_x11"], ["plasmashell"]],
        notifier=True),
    "flashback": dict(
        needs=["metacity", "gnome-panel"],
        commands=[["metacity"], ["gnome-panel"]]),
    "gnome-shell": dict(
        needs=["gnome-shell", "gjs"],
        # The shell greets a new user with banners; they are held back until a test
        # sends one of its own, so that the desktop is still when it is looked at.
        setup=[["gsettings", "set", "org.gnome.desktop.notifications", "show-banners", "false"]],
        commands=[["gnome-shell", "--x11"]],
        # The shell's notifier is a script of its own, started on the session bus.
        notifier=True,
        # The shell asks the system bus for the login manager; a bus of its own stands in.
        system_bus=True),
    # i3 has no task switcher (Alt+Tab does nothing).
    "i3": dict(
        needs=["i3", "i3bar"],
        commands=[["i3", "-c", "{home}/.config/i3/config"]],
        switcher=False),
    "i3-polybar": dict(
        needs=["i3", "polybar"],
        commands=[["i3", "-c", "{home}/.config/i3/config"],
                  ["polybar", "--config={home}/.config/polybar/config.ini", "main"]],
        switcher=False),
}

_I3_CONFIG = """# i3 config file (v4)
# A plain i3 with its bar at the bottom, as a new user has it, without a status line
# (its clock would change between two pictures of the screen).
font pango:DejaVu Sans Mono 9
bar {
    position bottom
}
"""

# i3 without its own bar, and polybar in its place at the top, as polybar's example has it
# but with only what stays still between two pictures (no clock, no meters).
_I3_BARLESS_CONFIG = """# i3 config file (v4)
font pango:DejaVu Sans Mono 9
"""

_POLYBAR_CONFIG = """[bar/main]
width = 100%
height = 24pt
background = #282A2E
foreground = #C5C8C6
padding-right = 1
module-margin = 1
separator = |
font-0 = DejaVu Sans Mono:size=10;2
modules-left = i3 xwindow
modules-right = xkeyboard

[module/i3]
type = internal/i3
label-focused-background = #373B41
label-focused-padding = 1
label-unfocused-padding = 1

[module/xwindow]
type = internal/xwindow
label = %title:0:60:...%

[module/xkeyboard]
type = internal/xkeyboard
"""

# Commands the session starts before any check: a terminal and another
# ordinary window, each still once drawn (no blinking cursor, no clock).
_CLIENTS = [
    ["xterm", "-geometry", "80x24+60+60", "-title", "terminal", "+bc"],
    ["xlogo", "-geometry", "300x240+700+300"],
]


class Session(desktop.Desktop):
    """An Xvfb desktop that runs a whole desktop session instead of openbox and tint2."""

    def __init__(self, name, width=1280, height=800):
        if name not in SESSIONS:
            raise ValueError(f"no session called {name!r}")
        super().__init__("xvfb", width, height, 24, window_manager=False, panel=False)
        self.name = name
        self.session = None
        self.clients = []

    def start(self):
        missing = [n for n in SESSIONS[self.name]["needs"] + [c[0] for c in _CLIENTS]
                   + ["dbus-run-session"] if shutil.which(n) is None]
        if missing:
            raise DesktopUnavailable(f"{self.name} needs {', '.join(missing)}")
        super().start()
        try:
            self._start_session()
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self):
        for proc in self.clients:
            desktop.stop_process(proc)
        self.clients = []
        if self.session is not None and self.session.poll() is None:
            # The session's processes share one process group; they all go together.
            try:
                os.killpg(self.session.pid, signal.SIGTERM)
                self.session.wait(timeout=5)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(self.session.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.session = None
        super().stop()

    # -- starting ------------------------------------------------------------

    def _home(self):
        return self.env["HOME"]

    def _write(self, relative, text):
        path = os.path.join(self._home(), relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def _configure(self):
        home = self._home()
        if self.name == "xfce":
            # The panel's own default layout, as "Use default config" on its first start
            # would choose; without it the panel asks with a dialog.
            default = "/etc/xdg/xfce4/panel/default.xml"
            if os.path.exists(default):
                with open(default) as f:
                    self._write(".config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml", f.read())
        elif self.name == "i3":
            self._write(".config/i3/config", _I3_CONFIG)
        elif self.name == "i3-polybar":
            self._write(".config/i3/config", _I3_BARLESS_CONFIG)
            self._write(".config/polybar/config.ini", _POLYBAR_CONFIG)
        self.env["XDG_DATA_DIRS"] = "/usr/local/share:/usr/share"
        self.env["XDG_CONFIG_DIRS"] = "/etc/xdg"
        self.env["XDG_SESSION_TYPE"] = "x11"
        self.env["XDG_CURRENT_DESKTOP"] = {"xfce": "XFCE", "mate": "MATE", "lxqt": "LXQt",
                                           "i3": "i3", "i3-polybar": "i3", "plasma": "KDE",
                                           "flashback": "GNOME-Flashback:GNOME",
                                           "gnome-shell": "GNOME"}[self.name]
        return home

    def _start_session(self):
        home = self._configure()
        bus_file = os.path.join(self.tmp, "bus-address")
        lines = ["#!/bin/sh", f'echo "$DBUS_SESSION_BUS_ADDRESS" > "{bus_file}"']
        if SESSIONS[self.name].get("system_bus"):
            socket = os.path.join(self.tmp, "system-bus")
            lines.append(f"dbus-daemon --session --nofork --address='unix:path={socket}' &")
            lines.append(f"export DBUS_SYSTEM_BUS_ADDRESS='unix:path={socket}'")
            lines.append("sleep 0.5")
        for argv in SESSIONS[self.name].get("setup", []):
            lines.append(" ".join("'" + a + "'" for a in argv))
        for argv in SESSIONS[self.name]["commands"]:
            words = " ".join("'" + a.format(home=home) + "'" for a in argv)
            lines.append(f"{words} &")
            # The window manager first, alone, so that the panels find it.
            lines.append("sleep 1")
        lines.append("wait")
        script = os.path.join(self.tmp, "session.sh")
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\n")
        os.chmod(script, 0o755)
        log = open(os.path.join(self.tmp, "session.log"), "wb")
        try:
            self.session = subprocess.Popen(
                ["dbus-run-session", "--", script], env=self.env, stdin=subprocess.DEVNULL,
                stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        finally:
            log.close()

        def bus():
            if self.session.poll() is not None:
                raise DesktopError(f"the {self.name} session ended:\n" + self._log("session.log"))
            try:
                with open(bus_file) as f:
                    return f.read().strip() or None
            except OSError:
                return None
        self.env["DBUS_SESSION_BUS_ADDRESS"] = wait_until(bus, timeout=15, what="the session bus")
        wait_until(self._wm_ready, timeout=30, what=f"the {self.name} window manager")
        self.docks, = wait_until(self._panels, timeout=60, interval=0.3, what=f"the {self.name} panels")
        for argv in _CLIENTS:
            self.clients.append(subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL,
                                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_until(lambda: self.find_windows(name="^terminal$", only_visible=True)
                   and self.find_windows(cls="^xlogo$", only_visible=True),
                   timeout=20, what="the terminal and the other window")
        # Panels draw their contents, icons and task buttons a while after mapping.
        time.sleep(2)
        if self.name == "gnome-shell":
            # The shell starts in its overview; a user leaves it with Escape.
            self.run(["xdotool", "key", "Escape"])
            time.sleep(1.5)
        self.wait_still(timeout=30)
        self.docks, = self._panels() or (self.docks,)
        self.activate(self.terminal())

    def _wm_ready(self):
        if self.session.poll() is not None:
            raise DesktopError(f"the {self.name} session ended:\n" + self._log("session.log"))
        return "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout

    def _panels(self):
        """(the viewable dock windows,) once every one the session makes is there."""
        docks = []
        for wid in self.all_windows():
            if "_NET_WM_WINDOW_TYPE_DOCK" not in self.atoms(wid, "_NET_WM_WINDOW_TYPE"):
                continue
            info = self.window_info(wid)
            # A panel may keep a helper window far off the screen; only what shows counts.
            if info and info.viewable and info.x < self.width and info.y < self.height \
                    and info.x + info.width > 0 and info.y + info.height > 0:
                docks.append(wid)
        # GNOME Shell draws its top bar itself, in no window of its own.
        want = {"xfce": 2, "mate": 2, "flashback": 2, "gnome-shell": 0}.get(self.name, 1)
        if want == 0:
            return (docks,) if self._shell_ready() else None
        return (docks,) if len(docks) >= want else None

    def _shell_ready(self):
        # The shell has drawn its stage once the screen shows more than one colour.
        return len(self.screenshot().getcolors(64) or range(65)) > 1

    # -- looking ------------------------------------------------------------

    def all_windows(self):
        """Every window below the root, two levels deep (clients and their frames)."""
        out = self.run(["xwininfo", "-root", "-tree"]).stdout
        return [int(w, 16) for w in re.findall(r"^\s+(0x[0-9a-f]+)", out, re.M)]

    def all_windows_stacked(self):
        """The root's children, bottom first, leaving out the compositor's overlay.

        The overlay is the server's own window that a compositing window manager draws
        the whole screen into; it carries no properties of its own.
        """
        out = self.run(["xwininfo", "-root", "-children"]).stdout
        ids = [int(w, 16) for w in re.findall(r"^\s+(0x[0-9a-f]+)", out, re.M)]
        # xwininfo lists the topmost child first.
        ids.reverse()
        return [w for w in ids if w != self.overlay()]

    def compositor(self):
        """The window of the compositing manager that owns the screen, 0 without one."""
        return _selection_owner(self.display, "_NET_WM_CM_S0")

    def overlay(self):
        if not hasattr(self, "_overlay"):
            self._overlay = _composite_overlay(self.display)
        return self._overlay

    def is_ancestor(self, ancestor, wid):
        """True if `wid` lies inside `ancestor` (a frame holds its client)."""
        out = self.run(["xwininfo", "-tree", "-id", str(ancestor)]).stdout
        return f"{wid:#x}" in out

    def terminal(self):
        found = self.find_windows(name="^terminal$", only_visible=True)
        return found[0] if found else None

    def activate(self, wid):
        self.run(["xdotool", "windowactivate", "--sync", str(wid)], timeout=10)
        wait_until(lambda: self.focused_window() == wid or self.active_window() == wid,
                   timeout=5, what="the window to take the focus")
        self.wait_still(timeout=10)

    # Banners as programs send them: news, and a warning that will not wait, which a
    # desktop shows even over a full-screen window.
    BANNERS = (("Mail", "New mail", "A banner that must not show over the flip", 1),
               ("Power", "Battery low", "An urgent banner that must not show over the flip", 2))

    def notifier(self):
        """True if a notification server holds its name on the session bus.

        Asked without starting one: on a desktop without its own, the bus would start
        whatever other desktop's server is installed, and wait for it in vain.
        """
        r = self.run(["gdbus", "call", "--session", "--timeout", "5",
                      "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                      "--method", "org.freedesktop.DBus.NameHasOwner",
                      "org.freedesktop.Notifications"], timeout=15)
        return r.returncode == 0 and "true" in r.stdout

    def send_banners(self):
        """Send the BANNERS; their ids, none without a notifier."""
        restart = SESSIONS[self.name].get("restart_notifier")
        if restart and not self.notifier():
            self.clients.append(subprocess.Popen(restart, env=self.env, stdin=subprocess.DEVNULL,
                                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if SESSIONS[self.name].get("notifier"):
            # A desktop's own notifier takes its name on the bus in its own time, late on
            # a loaded machine.
            try:
                wait_until(self.notifier, timeout=30, interval=0.5, what="the desktop's notifier")
            except TimeoutError:
                return []
        elif not self.notifier():
            return []
        if self.name == "gnome-shell":
            self.run(["gsettings", "set", "org.gnome.desktop.notifications", "show-banners", "true"])
        ids = []
        for app, summary, body, urgency in self.BANNERS:
            r = self.run(["gdbus", "call", "--session", "--timeout", "5",
                          "--dest", "org.freedesktop.Notifications",
                          "--object-path", "/org/freedesktop/Notifications",
                          "--method", "org.freedesktop.Notifications.Notify",
                          app, "0", "", summary, body, "[]", f"{{'urgency': <byte {urgency}>}}",
                          "5000"], timeout=15)
            m = re.search(r"uint32 (\d+)", r.stdout)
            if r.returncode != 0 or not m:
                raise DesktopError(f"the notifier took no banner: {r.stderr.strip()}")
            ids.append(int(m.group(1)))
        return ids

    def close_banners(self, ids):
        """Take the banners away again, as a user who has read them would."""
        for nid in ids:
            self.run(["gdbus", "call", "--session", "--timeout", "5",
                      "--dest", "org.freedesktop.Notifications",
                      "--object-path", "/org/freedesktop/Notifications",
                      "--method", "org.freedesktop.Notifications.CloseNotification",
                      str(nid)], timeout=15)

    def chrome_boxes(self):
        """Parts of the screen the desktop draws itself, in no window (GNOME Shell's top bar).

        They may change on their own (a clock, a dot for an unread notification).
        """
        if self.name == "gnome-shell":
            return [(0, 0, self.width, 32)]
        return []

    def active_window(self):
        ids = self.window_ids("_NET_ACTIVE_WINDOW")
        return ids[0] if ids else None


def _composite_overlay(display):
    """The Composite overlay window's id (0 without a compositor), through Xlib."""
    import ctypes
    try:
        x11 = ctypes.CDLL("libX11.so.6")
        xc = ctypes.CDLL("libXcomposite.so.1")
    except OSError:
        return 0
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xc.XCompositeGetOverlayWindow.restype = ctypes.c_ulong
    xc.XCompositeGetOverlayWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xc.XCompositeReleaseOverlayWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        return 0
    try:
        root = x11.XDefaultRootWindow(dpy)
        overlay = xc.XCompositeGetOverlayWindow(dpy, root)
        xc.XCompositeReleaseOverlayWindow(dpy, root)
        return overlay
    finally:
        x11.XCloseDisplay(dpy)


def _selection_owner(display, selection):
    """The window that owns the named selection (0 if none), through Xlib."""
    import ctypes
    try:
        x11 = ctypes.CDLL("libX11.so.6")
    except OSError:
        return 0
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        return 0
    try:
        return x11.XGetSelectionOwner(dpy, x11.XInternAtom(dpy, selection.encode(), 0))
    finally:
        x11.XCloseDisplay(dpy)


def start(name, width=1280, height=800):
    """Start the named session; use it as a context manager to stop it again."""
    return Session(name, width, height)
