"""A throwaway Wine desktop with a real taskbar, for driving the Windows build.

Beside desktop.py's X desktops: an Xvfb server (started by desktop.Desktop,
with no window manager or panel of its own), a fresh Wine prefix, one
persistent wineserver kept for the whole desktop, and Wine's explorer running
a virtual desktop named "shell", which has a Shell_TrayWnd taskbar with a
Start button.  The prefix is set up the way a test needs it before the
desktop comes up: Wine's own fonts (a new prefix lacks "MS Sans Serif"), an
optional wallpaper picture, the screen's DPI, and the WineBrowser settings
pointed at a recording stand-in, so every web and mail address the shell
opens is written down.

Windows of the desktop are read from inside with the probe (tests/e2e/wine/
probe.cpp), a small Win32 program that the shell desktop runs for as long as
it is up, and which answers with JSON.

    with wine_desktop.WineDesktop(probe="probe.exe", wallpaper=picture) as d:
        prog = d.start_windows_program("vorlix.exe")
        tray = d.windows().tray_visible
"""

import json
import os
import shutil
import signal
import subprocess
import time

import desktop
from desktop import (DesktopError, DesktopUnavailable, Program, StandIn,  # noqa: F401
                     holds_for, stop_process, wait_until)

DESKTOP_NAME = "shell"
WIN32_LOADER = "/usr/lib/wine/wine"
WIN64_LOADER = "/usr/lib/wine/wine64"
WINE_FONTS = "/usr/share/wine/fonts"

# The tray window's own window class, and the one the Start button and each
# taskbar button have inside it.
TRAY_CLASS = "Shell_TrayWnd"
WS_VISIBLE = 0x10000000
WS_DISABLED = 0x08000000
WS_CAPTION = 0x00C00000


def runs_32bit_code():
    """True if this machine can run Wine's 32-bit loader.

    Kernels built without IA-32 emulation refuse any 32-bit program with
    "Exec format error", and then only the x86_64 build can be tested.
    """
    if not os.path.exists(WIN32_LOADER):
        return False
    try:
        r = subprocess.run([WIN32_LOADER, "--version"], stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=30)
    except OSError:
        return False
    return r.returncode == 0


def loader_description(arch):
    """Which loader runs a build of this architecture here, and how, for a test's output."""
    if arch != "i686":
        return WIN64_LOADER
    entry = "/proc/sys/fs/binfmt_misc/qemu-i386"
    try:
        with open(entry) as f:
            lines = f.read().splitlines()
    except OSError:
        lines = []
    if lines and lines[0] == "enabled":
        fields = dict(line.split(" ", 1) for line in lines if " " in line)
        return f"{WIN32_LOADER}, its i386 code run by {fields.get('interpreter', 'qemu-i386')}"
    return f"{WIN32_LOADER}, natively"


def _wineserver():
    for candidate in ("/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver",
                      shutil.which("wineserver") or ""):
        if candidate and os.path.exists(candidate):
            return candidate
    raise DesktopUnavailable("Wine is not installed (no wineserver)")


# ---------------------------------------------------------------------------
# What the probe reads


class Window:
    """One window as the probe saw it; rectangles are (left, top, right, bottom)."""

    def __init__(self, fields):
        self.fields = fields
        self.hwnd = fields["hwnd"]
        self.cls = fields["class"]
        self.text = fields["text"]
        self.style = fields["style"]
        self.exstyle = fields["exstyle"]
        self.owner = fields["owner"]
        self.parent = fields["parent"]
        self.visible = fields["visible"]
        self.enabled = fields["enabled"]
        self.rect = tuple(fields["rect"])
        self.client = tuple(fields["client"])
        self.pid = fields["pid"]
        self.image = fields.get("image", "")
        self.children = [Window(c) for c in fields.get("children", [])]

    @property
    def client_size(self):
        return (self.client[2] - self.client[0], self.client[3] - self.client[1])

    @property
    def client_centre(self):
        return ((self.client[0] + self.client[2]) / 2.0, (self.client[1] + self.client[3]) / 2.0)

    def child(self, cls=None, text=None):
        """The one child with this class and/or text; fails if not exactly one."""
        found = [c for c in self.children
                 if (cls is None or c.cls.lower() == cls.lower()) and (text is None or c.text == text)]
        if len(found) != 1:
            raise AssertionError(f"{len(found)} children of {self!r} with class {cls!r} and text "
                                 f"{text!r}; it has {[(c.cls, c.text) for c in self.children]}")
        return found[0]

    def __repr__(self):
        return f"<{self.cls} {self.text!r} {self.hwnd:#x}>"


class Snapshot:
    """Every top-level window of the desktop at one moment, with the focus and taskbar."""

    def __init__(self, data):
        self.data = data
        self.windows = [Window(w) for w in data["windows"]]
        self.screen = tuple(data["screen"])
        self.work_area = tuple(data["work_area"])
        self.dpi = data["dpi"]
        self.foreground = data["foreground"]
        self.active = data["active"]
        self.focus = data["focus"]
        self.tray_visible = data["tray_visible"]

    def of_image(self, image):
        """The top-level windows of the processes running this executable file."""
        image = os.path.basename(image).lower()
        return [w for w in self.windows if w.image.lower() == image]

    def titled(self, text, image=None, visible=True):
        return [w for w in (self.of_image(image) if image else self.windows)
                if w.text == text and (w.visible or not visible)]

    def by_handle(self, hwnd):
        for w in self.windows:
            if w.hwnd == hwnd:
                return w
            for c in w.children:
                if c.hwnd == hwnd:
                    return c
        return None

    def tray(self):
        found = [w for w in self.windows if w.cls == TRAY_CLASS]
        return found[0] if found else None

    def taskbar_buttons(self):
        """The visible buttons in the taskbar other than Start, one per listed window."""
        tray = self.tray()
        if tray is None:
            return []
        buttons = [c for c in tray.children if c.cls.lower() == "button" and c.visible]
        # The Start button is the taskbar's first child and is always there.
        start = tray.children[0] if tray.children else None
        return [b for b in buttons if b is not start]


# ---------------------------------------------------------------------------
# The desktop


class WineDesktop(desktop.Desktop):
    """Xvfb, a prefix of its own and Wine's shell desktop with its taskbar.

    `probe` is the probe executable built for the same architecture as the
    loader (`arch`: "i686" or "x86_64"); `wallpaper` a PIL picture of the
    screen's size shown behind everything; `dpi` the logical DPI of the
    screen (96 is Windows' 100 %).
    """

    def __init__(self, probe, width=1024, height=768, arch=None, dpi=96, wallpaper=None):
        super().__init__("xvfb", width, height, 24, window_manager=False, panel=False)
        self.probe_exe = os.path.abspath(probe)
        self.arch = arch or ("i686" if runs_32bit_code() else "x86_64")
        self.dpi = dpi
        self.wallpaper = wallpaper
        self.loader = WIN32_LOADER if self.arch == "i686" else WIN64_LOADER
        self.server_path = None
        self.wineserver = None
        self.shell = None
        self.prefix = None
        self.wine_env = None
        self.shell_opens = None
        self.timings = {}
        self._probe_dir = None
        self._probe_requests = 0

    def start(self):
        super().start()
        try:
            self._start_wine()
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self):
        # Every Windows process of the prefix goes with its wineserver, which
        # is what `wineserver -k` does; the persistent server itself then ends.
        if self.wine_env is not None and self.wineserver is not None:
            subprocess.run([self.server_path, "-k"], env=self.wine_env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        stop_process(self.shell)
        stop_process(self.wineserver)
        self.shell = self.wineserver = None
        if self.prefix:
            self._kill_strays()
        super().stop()

    def processes_running(self, exe):
        """Unix ids of this desktop's Windows processes started from the file `exe`
        (a program and any copy of itself that it started)."""
        mark = f"WINEPREFIX={self.prefix}".encode() + b"\0"
        name = os.path.basename(exe).lower().encode()
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    if name not in f.read().lower():
                        continue
                with open(f"/proc/{entry}/environ", "rb") as f:
                    if mark in f.read() + b"\0":
                        found.append(int(entry))
            except OSError:
                pass
        return found

    def _kill_strays(self):
        # A helper that Wine was starting just as its server went away can be
        # left behind, waiting for ever; it is known by this desktop's prefix.
        mark = f"WINEPREFIX={self.prefix}".encode() + b"\0"
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == os.getpid():
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as f:
                    if mark not in f.read() + b"\0":
                        continue
                os.kill(int(entry), signal.SIGKILL)
            except (OSError, ValueError):
                pass

    # -- setting up ----------------------------------------------------------

    def _start_wine(self):
        if not os.path.exists(self.loader):
            raise DesktopUnavailable(f"Wine's loader {self.loader} is not installed")
        self.server_path = _wineserver()
        self.prefix = os.path.join(self.tmp, "prefix")
        fonts = os.path.join(self.prefix, "drive_c", "windows", "Fonts")
        os.makedirs(fonts)
        for name in os.listdir(WINE_FONTS):
            os.symlink(os.path.join(WINE_FONTS, name), os.path.join(fonts, name))
        self.wine_env = dict(
            self.program_env(),
            HOME=self.env["HOME"], WINEPREFIX=self.prefix, WINEARCH="win64", WINEDEBUG="-all",
            WINELOADER=self.loader, WINESERVER=self.server_path,
            # No Mono or Gecko installer dialogs, and no menu entries in $HOME.
            WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        self.shell_opens = StandIn(self.tmp, "shell-open")

        t = time.monotonic()
        self._start_wineserver()
        self._wine(["wineboot", "-i"], timeout=240, log="wineboot.log")
        self.timings["wineboot"] = time.monotonic() - t
        self._write_settings()
        # The settings take effect for processes started from here on; a fresh
        # server also leaves none of wineboot's helpers behind on another desktop.
        self._restart_wineserver()

        # The probe that answers the tests is the program the shell desktop
        # runs, so the desktop lasts exactly as long as the probe does.
        t = time.monotonic()
        self._probe_dir = os.path.join(self.prefix, "drive_c", "probe")
        os.makedirs(self._probe_dir)
        self.shell = self._spawn_wine(
            ["explorer", f"/desktop={DESKTOP_NAME},{self.width}x{self.height}",
             self.probe_exe, "serve", "C:\\probe"], "explorer.log")
        self.windows(timeout=120)

        def shell_up():
            snap = self.windows()
            return snap if snap.tray_visible and snap.screen == (self.width, self.height) else None
        wait_until(shell_up, timeout=30, interval=0.1, what="Wine's shell desktop and its taskbar")
        self.timings["shell"] = time.monotonic() - t
        self.wait_still(timeout=20)

    def _spawn_wine(self, argv, log_name):
        return self._spawn([self.loader] + argv, log_name, env=self.wine_env)

    def _wine(self, argv, timeout=60, log=None):
        """Run a Windows program to its end; its output goes to a log, never a pipe."""
        path = os.path.join(self.tmp, log or "wine.log")
        with open(path, "ab") as out:
            r = subprocess.run([self.loader] + argv, env=self.wine_env, stdin=subprocess.DEVNULL,
                               stdout=out, stderr=subprocess.STDOUT, timeout=timeout,
                               preexec_fn=desktop._die_with_parent)
        if r.returncode != 0:
            raise DesktopError(f"wine {' '.join(argv)} failed ({r.returncode}): {self._log(log)}")

    def _start_wineserver(self):
        self.wineserver = self._spawn([self.server_path, "-f", "-p"], "wineserver.log",
                                      env=self.wine_env)

    def _restart_wineserver(self):
        subprocess.run([self.server_path, "-k"], env=self.wine_env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        try:
            self.wineserver.wait(timeout=30)
        except subprocess.TimeoutExpired:
            stop_process(self.wineserver)
        self._start_wineserver()

    def _shell_open_path(self):
        return os.path.join(self.shell_opens.dir, self.shell_opens.command)

    def _write_settings(self):
        drive_c = os.path.join(self.prefix, "drive_c")
        values = {
            r"HKEY_CURRENT_USER\Software\Wine\Explorer": {"Desktop": DESKTOP_NAME},
            r"HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops": {
                DESKTOP_NAME: f"{self.width}x{self.height}"},
            # Wine hands http: to the first of Browsers and mailto: to the
            # first of Mailers; both are the recording stand-in.
            r"HKEY_CURRENT_USER\Software\Wine\WineBrowser": {
                "Browsers": self._shell_open_path(), "Mailers": self._shell_open_path()},
            r"HKEY_CURRENT_USER\Control Panel\Desktop": {"LogPixels": self.dpi},
        }
        if self.wallpaper is not None:
            if self.wallpaper.size != (self.width, self.height):
                raise ValueError(f"wallpaper is {self.wallpaper.size}, the screen "
                                 f"{self.width}x{self.height}")
            self.wallpaper.convert("RGB").save(os.path.join(drive_c, "wallpaper.bmp"))
            values[r"HKEY_CURRENT_USER\Control Panel\Desktop"].update(
                Wallpaper="C:\\wallpaper.bmp", WallpaperStyle="0", TileWallpaper="0")
        lines = ["REGEDIT4", ""]
        for key, entries in values.items():
            lines.append(f"[{key}]")
            for name, value in entries.items():
                if isinstance(value, int):
                    lines.append(f'"{name}"=dword:{value:08x}')
                else:
                    escaped = value.replace("\\", "\\\\").replace('"', '\\"')
                    lines.append(f'"{name}"="{escaped}"')
            lines.append("")
        with open(os.path.join(drive_c, "settings.reg"), "w", newline="\r\n") as f:
            f.write("\n".join(lines))
        self._wine(["regedit", "/S", "C:\\settings.reg"], log="regedit.log")

    # -- Windows programs ----------------------------------------------------

    def start_windows_program(self, exe, *args, name="program"):
        """Start a Windows program on the shell desktop; it is stopped with the desktop.

        The Program's process is Wine's loader running the program itself, so
        its exit status is the program's and killing it kills the program.
        """
        prog = Program([self.loader, exe, *args], self.wine_env, self.tmp, name)
        self.programs.append(prog)
        return prog

    def probe(self, *args, timeout=30):
        """Ask the probe serving this desktop to run a command; return its output.

        Requests and answers go through files in the prefix (see probe.cpp),
        which costs a few milliseconds where starting a Windows process costs
        the better part of a second.
        """
        self._probe_requests += 1
        ident = str(self._probe_requests)
        part = os.path.join(self._probe_dir, "request.part")
        with open(part, "w") as f:
            f.write(" ".join((ident,) + args))
        os.rename(part, os.path.join(self._probe_dir, "request"))
        answer_path = os.path.join(self._probe_dir, "response")
        deadline = time.monotonic() + timeout
        while True:
            if self.shell is not None and self.shell.poll() is not None:
                raise DesktopError(f"the probe's desktop ended ({self.shell.returncode}): "
                                   f"{self._log('explorer.log')}")
            try:
                with open(answer_path, "rb") as f:
                    answer = f.read().decode("utf-8", "replace")
            except FileNotFoundError:
                answer = None
            if answer is not None:
                os.remove(answer_path)
                head, _, output = answer.partition("\n")
                got_ident, _, code = head.partition(" ")
                if got_ident == ident:
                    if code != "0":
                        raise DesktopError(f"probe {' '.join(args)} failed ({code}): {output}")
                    return output
            if time.monotonic() >= deadline:
                raise DesktopError(f"the probe did not answer {' '.join(args)!r} "
                                   f"within {timeout:g}s")
            time.sleep(0.01)

    def windows(self, timeout=30):
        """A Snapshot of every window on the shell desktop."""
        out = self.probe("windows", timeout=timeout)
        try:
            return Snapshot(json.loads(out))
        except ValueError as e:
            raise DesktopError(f"the probe printed no JSON ({e}): {out[:500]!r}") from None

    def terminate(self, pid):
        """End a Windows process with TerminateProcess, as a task manager does."""
        self.probe("terminate", str(pid))
