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

import desktop
from desktop import DesktopError, DesktopUnavailable, holds_for, wait_until

_HERE = os.path.dirname(os.path.abspath(__file__))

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
    """An Xvfb desktop that runs a whole desktop session instead of openbox and tint2.

    Each kind of session below says what it runs, in order (every command stays in the
    session's bus), and what it is known for; `needs` are the executables that must be
    installed for the session to run.
    """

    name = None
    needs = ()
    commands = ()
    # Commands run, in turn, before the session's own.
    setup = ()
    current_desktop = None
    # The dock windows the session shows once its panels are up.
    panels = 1
    # Whether the session has a notifier of its own, and the command that starts it again
    # when it has left.
    has_notifier = False
    restart_notifier = None
    # Whether Alt+Tab shows a task switcher.
    switcher = True
    # Actions the window manager lists for every window, whatever the window asks.
    listed_anyway = ()
    # Whether the session wants a system bus, which one of its own stands in for.
    system_bus = False

    def __init__(self, width=1280, height=800):
        super().__init__("xvfb", width, height, 24, window_manager=False, panel=False)
        self.session = None
        self.clients = []
        self._terminal = None

    def start(self):
        missing = [n for n in list(self.needs) + [c[0] for c in _CLIENTS]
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
                pass
            # Whatever the group started while it was being stopped goes too, before the
            # X server does: a client left behind would join the next desktop that takes
            # the same display number.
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

    def configure(self):
        """Write the session's own configuration into its home."""

    def _configure(self):
        home = self._home()
        self.configure()
        self.env["XDG_DATA_DIRS"] = "/usr/local/share:/usr/share"
        self.env["XDG_CONFIG_DIRS"] = "/etc/xdg"
        self.env["XDG_SESSION_TYPE"] = "x11"
        self.env["XDG_CURRENT_DESKTOP"] = self.current_desktop
        return home

    def settle(self):
        """Bring the session to where a user would start from, once it is up."""

    def _start_session(self):
        home = self._configure()
        bus_file = os.path.join(self.tmp, "bus-address")
        wm_seen = os.path.join(self.tmp, "window-manager-seen")
        lines = ["#!/bin/sh", f'echo "$DBUS_SESSION_BUS_ADDRESS" > "{bus_file}"']
        if self.system_bus:
            socket = os.path.join(self.tmp, "system-bus")
            lines.append(f"dbus-daemon --session --nofork --address='unix:path={socket}' &")
            lines.append(f"export DBUS_SYSTEM_BUS_ADDRESS='unix:path={socket}'")
            lines.append(_shell_wait(f"[ -S '{socket}' ]"))
        for argv in self.setup:
            lines.append(" ".join("'" + a + "'" for a in argv))
        for i, argv in enumerate(self.commands):
            words = " ".join("'" + a.format(home=home) + "'" for a in argv)
            lines.append(f"{words} &")
            if i == 0:
                # The window manager first, alone, so that the panels find it: the rest
                # waits until the harness has seen it name itself on the root.
                lines.append(_shell_wait(f"[ -e '{wm_seen}' ]"))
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
        # A limit that runs out shows the end of the session's own output.
        wait_until(self._wm_ready, timeout=90, what=f"the {self.name} window manager",
                   seen=lambda: self._log("session.log")[-280:])
        open(wm_seen, "w").close()
        self.docks, = wait_until(self._panels, timeout=120, interval=0.3, what=f"the {self.name} panels")
        for argv in _CLIENTS:
            self.clients.append(subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL,
                                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        terminals = wait_until(lambda: self.find_windows(cls="^xlogo$", only_visible=True)
                               and self.find_windows(name="^terminal$", only_visible=True),
                               timeout=20, what="the terminal and the other window")
        self._terminal = terminals[0]
        self.settle()
        # Panels draw their contents, icons and task buttons a while after mapping: the
        # desktop is ready once nothing on the screen has changed for a good while.
        self.wait_still(settle=2, timeout=60)
        self.docks, = self._panels() or (self.docks,)
        self.activate(self.terminal())

    def _wm_ready(self):
        if self.session.poll() is not None:
            raise DesktopError(f"the {self.name} session ended:\n" + self._log("session.log"))
        return bool(self.window_ids("_NET_SUPPORTING_WM_CHECK"))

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
        return (docks,) if self.panels_up(docks) else None

    def panels_up(self, docks):
        return len(docks) >= self.panels

    # -- looking ------------------------------------------------------------

    def all_windows(self):
        """Every window below the root (clients and their frames)."""
        return self.descendants()

    def all_windows_stacked(self):
        """The root's children, bottom first, leaving out the compositor's overlay.

        The overlay is the server's own window that a compositing window manager draws
        the whole screen into; it carries no properties of its own.
        """
        return [w for w in self.children() if w != self.overlay()]

    def compositor(self):
        """The window of the compositing manager that owns the screen, 0 without one."""
        return self.selection_owner("_NET_WM_CM_S0")

    def overlay(self):
        if not hasattr(self, "_overlay"):
            self._overlay = self.x.composite_overlay()
        return self._overlay

    def terminal(self):
        """The terminal the session started with: its window, whether it shows now or not
        (a case may have minimised or hidden it)."""
        return self._terminal

    def activate(self, wid):
        self.run(["xdotool", "windowactivate", "--sync", str(wid)], timeout=10)
        wait_until(lambda: self.focused_window() == wid or self.active_window() == wid,
                   timeout=20, what="the window to take the focus",
                   seen=lambda: f"the focus on window {self.focused_window()}")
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
        restart = self.restart_notifier
        if self.has_notifier:
            # A desktop's own notifier takes its name on the bus in its own time, late on
            # a loaded machine.
            try:
                self._wait_for_notifier(restart)
            except TimeoutError:
                return []
        elif not self.notifier():
            return []
        self.before_banners()
        ids = []
        for app, summary, body, urgency in self.BANNERS:
            said = [""]

            def sent():
                r = self.run(["gdbus", "call", "--session", "--timeout", "5",
                              "--dest", "org.freedesktop.Notifications",
                              "--object-path", "/org/freedesktop/Notifications",
                              "--method", "org.freedesktop.Notifications.Notify",
                              app, "0", "", summary, body, "[]",
                              f"{{'urgency': <byte {urgency}>}}", "5000"], timeout=15)
                m = re.search(r"uint32 (\d+)", r.stdout)
                if r.returncode == 0 and m:
                    return int(m.group(1))
                said[0] = r.stderr.strip()
                if not restart:
                    raise DesktopError(f"the notifier took no banner: {said[0]}")
                # It may have left for want of banners between the look and the banner.
                self._wait_for_notifier(restart)
                return None
            try:
                ids.append(wait_until(sent, timeout=60, interval=0.5,
                                      what=f"the notifier to take the banner {summary!r}",
                                      seen=lambda: said[0]))
            except TimeoutError as e:
                raise DesktopError(str(e)) from None
        return ids

    def _wait_for_notifier(self, restart, timeout=60):
        """Wait until a notifier holds its name on the bus. With `restart`, the desktop's
        own is started again whenever none holds it and none started here still runs: one
        started while the last was leaving finds the name taken and ends at once."""
        started = [None]

        def owned():
            if self.notifier():
                return True
            if restart and (started[0] is None or started[0].poll() is not None):
                started[0] = subprocess.Popen(restart, env=self.env, stdin=subprocess.DEVNULL,
                                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                self.clients.append(started[0])
            return False
        wait_until(owned, timeout=timeout, interval=0.5,
                   what="a notifier to hold org.freedesktop.Notifications on the session bus",
                   seen=lambda: "no owner" + (f"; the notifier started again ended with "
                                              f"{started[0].returncode}"
                                              if started[0] and started[0].poll() is not None
                                              else ""))

    def before_banners(self):
        """Make the session ready to show banners."""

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
        return []

# -- the sessions ---------------------------------------------------------------------

_XFCE_NOTIFIER = "/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd"
_MATE_NOTIFIER = "/usr/lib/mate-notification-daemon/mate-notification-daemon"


class Xfce(Session):
    name = "xfce"
    needs = ["xfwm4", "xfce4-panel", "xfdesktop", _XFCE_NOTIFIER]
    # XFCE's own notifier, as an XFCE session starts it: its banners are windows no
    # window manager stacks.
    commands = [["xfwm4", "--compositor=on"], ["xfce4-panel"], ["xfdesktop"], [_XFCE_NOTIFIER]]
    current_desktop = "XFCE"
    panels = 2
    has_notifier = True
    # xfwm4 lists full screen among the actions of every window it shows; its window
    # menu and frame offer it to normal windows only, never to a dialog.
    listed_anyway = ["_NET_WM_ACTION_FULLSCREEN"]

    def configure(self):
        # The panel's own default layout, as "Use default config" on its first start
        # would choose; without it the panel asks with a dialog.
        default = "/etc/xdg/xfce4/panel/default.xml"
        if os.path.exists(default):
            with open(default) as f:
                self._write(".config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml", f.read())


class Mate(Session):
    name = "mate"
    needs = ["marco", "mate-panel", _MATE_NOTIFIER]
    # MATE's own notifier, as a MATE session starts it.
    commands = [["marco", "--composite"], ["mate-panel"], [_MATE_NOTIFIER]]
    current_desktop = "MATE"
    panels = 2
    has_notifier = True
    # It leaves after half a minute or so without banners, and the session bus starts it
    # again for the next one; here the tests start it again themselves.
    restart_notifier = [_MATE_NOTIFIER]


class Lxqt(Session):
    name = "lxqt"
    needs = ["openbox", "lxqt-panel"]
    commands = [["openbox", "--sm-disable"], ["lxqt-panel"]]
    current_desktop = "LXQt"


class Plasma(Session):
    name = "plasma"
    needs = ["kwin_x11", "plasmashell"]
    commands = [["kwin_x11"], ["plasmashell"]]
    current_desktop = "KDE"
    has_notifier = True

    def configure(self):
        # KWin may crash as its X server goes away at the end; KDE's crash handler would then
        # open its report window after the session has gone, on whichever desktop takes the
        # display number next, and stand in that desktop's task switcher.
        self.env["KDE_DEBUG"] = "1"


class Flashback(Session):
    name = "flashback"
    needs = ["metacity", "gnome-panel"]
    commands = [["metacity"], ["gnome-panel"]]
    current_desktop = "GNOME-Flashback:GNOME"
    panels = 2


class GnomeShell(Session):
    name = "gnome-shell"
    needs = ["gnome-shell", "gjs"]
    # The shell greets a new user with banners; they are held back until a test
    # sends one of its own, so that the desktop is still when it is looked at.
    setup = [["gsettings", "set", "org.gnome.desktop.notifications", "show-banners", "false"]]
    commands = [["gnome-shell", "--x11"]]
    current_desktop = "GNOME"
    # The shell's notifier is a script of its own, started on the session bus.
    has_notifier = True
    # The shell asks the system bus for the login manager; a bus of its own stands in.
    system_bus = True

    def panels_up(self, docks):
        # The shell draws its top bar itself, in no window of its own; it has drawn its
        # stage once the screen shows more than one colour.
        return len(self.screenshot().getcolors(64) or range(65)) > 1

    def settle(self):
        # The shell starts in its overview; a user leaves it with Escape. It is left until
        # it stays closed, as the shell says on the session bus.
        def overview_closed():
            if self.overview_active():
                self.run(["xdotool", "key", "Escape"])
            return holds_for(lambda: not self.overview_active(), duration=3)
        wait_until(overview_closed, timeout=90, interval=0.5,
                   what="the shell's overview to close and stay closed")

    def overview_active(self):
        """True while the shell shows its overview."""
        r = self.run(["gdbus", "call", "--session", "--timeout", "5", "--dest", "org.gnome.Shell",
                      "--object-path", "/org/gnome/Shell", "--method",
                      "org.freedesktop.DBus.Properties.Get", "org.gnome.Shell", "OverviewActive"],
                     timeout=15)
        return "true" in r.stdout

    def before_banners(self):
        self.run(["gsettings", "set", "org.gnome.desktop.notifications", "show-banners", "true"])

    def chrome_boxes(self):
        return [(0, 0, self.width, 32)]


class I3(Session):
    """i3 with its own bar; it has no task switcher (Alt+Tab does nothing)."""
    name = "i3"
    needs = ["i3", "i3bar"]
    commands = [["i3", "-c", "{home}/.config/i3/config"]]
    current_desktop = "i3"
    switcher = False

    def configure(self):
        self._write(".config/i3/config", _I3_CONFIG)


class I3Polybar(I3):
    """i3 without its bar, and polybar in its place."""
    name = "i3-polybar"
    needs = ["i3", "polybar"]
    commands = [["i3", "-c", "{home}/.config/i3/config"],
                ["polybar", "--config={home}/.config/polybar/config.ini", "main"]]

    def configure(self):
        self._write(".config/i3/config", _I3_BARLESS_CONFIG)
        self._write(".config/polybar/config.ini", _POLYBAR_CONFIG)


SESSIONS = {cls.name: cls for cls in (Xfce, Mate, Lxqt, Plasma, Flashback, GnomeShell, I3,
                                      I3Polybar)}


def _shell_wait(condition, timeout=90):
    """A line of shell that waits until `condition` holds, for `timeout` seconds at most;
    what runs after it is looked at by the tests, which say what never came."""
    return (f"for i in $(seq {timeout * 10}); do {{ {condition}; }} 2>/dev/null && break; "
            f"sleep 0.1; done")


def start(name, width=1280, height=800):
    """The named session, not yet started; use it as a context manager to start and stop it."""
    if name not in SESSIONS:
        raise ValueError(f"no session called {name!r}")
    return SESSIONS[name](width, height)
