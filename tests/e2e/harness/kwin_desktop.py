"""A throwaway KDE Plasma compositor: KWin on its virtual backend, for driving Vorlix.

KWin runs headless (`kwin_wayland --virtual`) under a session bus of its own
(dbus-run-session), drawing with Mesa's software OpenGL, which its screenshot
service needs. Waybar stands in as the panel: a layer-shell surface along the
top, as Plasma's own panel is; swaybg can put a picture on each output's background.

KWin lends its screenshot service, its input devices and its window list only
to programs whose installed desktop entry asks for them and names their
executable. So the program under test is installed into a scratch prefix with
`cmake --install`, exactly as a user would install it, and the tests' own
driver (kwin_tool) gets an entry of its own beside it.

    with kwin_desktop.KWin(vorlix_build, kwin_tool) as d:
        shot = d.screenshot()
"""

import json
import os
import shutil
import signal
import subprocess
import time

from PIL import Image

import desktop
from desktop import DesktopError, DesktopUnavailable, wait_until
from wayland_desktop import WAYBAR_STYLE, _Compositor

# QImage's numbers for the pixel formats KWin sends, as Pillow's raw decoders name them.
QIMAGE_FORMATS = {4: "BGRX", 5: "BGRX", 6: "BGRX", 13: "RGB", 16: "RGBX", 17: "RGBX", 18: "RGBX", 29: "BGR"}

# A panel that never changes by itself: KWin gives waybar no task list, only a label.
WAYBAR_CONFIG = {
    "layer": "top",
    "position": "top",
    "height": 30,
    "modules-right": ["custom/label"],
    "custom/label": {"format": "Vorlix test panel"},
}
PANEL_COLOUR = (0x20, 0x60, 0x3a)

# Key numbers as the kernel counts them, which KWin's input devices take.
KEYS = {"Escape": 1, "Return": 28, "x": 45, "space": 57}

TOOL_ENTRY = """[Desktop Entry]
Type=Application
Name=Vorlix test driver
Exec={exec}
X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2
X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input,org_kde_plasma_window_management
"""


class KWin(_Compositor):
    """kwin_wayland --virtual with outputs side by side, waybar as the panel on each, Vorlix
    installed. Pictures and scales concern `output`, the first one unless told otherwise."""

    output = "Virtual-0"
    socket = "wayland-vorlix-kwin"

    def __init__(self, build, tool, width=1280, height=800, panel=True, wallpaper=(), outputs=1):
        super().__init__()
        self.build, self.tool = build, tool
        self.width, self.height = width, height
        self.outputs = outputs
        self.panel = panel
        self.wallpaper = wallpaper
        self.scale = 1

    def start(self):
        self._check_tools("kwin_wayland", "dbus-run-session")
        if self.panel:
            self._check_tools("waybar")
        if self.wallpaper:
            self._check_tools("swaybg")
        if not self.tool or not os.path.exists(self.tool):
            raise DesktopUnavailable("no kwin_tool: set KWIN_TOOL")
        if not self.build or not os.path.exists(os.path.join(self.build, "cmake_install.cmake")):
            raise DesktopUnavailable("no build to install the program from: set VORLIX_BUILD")
        desktop._install_sigterm_handler()
        desktop._live_desktops.append(self)
        self._make_folders()
        # KWin runs as root here: it has to read the executables of its clients.
        os.chown(self.runtime, 0, 0)
        os.chown(self.home, 0, 0)

        self.prefix = os.path.join(self.tmp, "prefix")
        subprocess.run(["cmake", "--install", self.build, "--prefix", self.prefix], check=True,
                       capture_output=True, timeout=120)
        self.program = os.path.join(self.prefix, "bin", "vorlix")
        tools = os.path.join(self.tmp, "tools", "applications")
        os.makedirs(tools)
        self.tool = os.path.realpath(self.tool)
        with open(os.path.join(tools, "vorlix-test-driver.desktop"), "w") as f:
            f.write(TOOL_ENTRY.format(exec=self.tool))

        # The binary carries a file capability, which cannot be taken up here; a copy has none.
        kwin = os.path.join(self.tmp, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), kwin)
        ready = os.path.join(self.tmp, "ready.sh")
        with open(ready, "w") as f:
            # Started by KWin once it is up: says where its session bus is.
            f.write(f"#!/bin/sh\necho \"$DBUS_SESSION_BUS_ADDRESS\" > {self.shared}/bus.new\n"
                    f"mv {self.shared}/bus.new {self.shared}/bus\n")
        os.chmod(ready, 0o755)
        env = self.base_env()
        env.update({
            "XDG_DATA_DIRS": f"{self.prefix}/share:{self.tmp}/tools:/usr/share",
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "LIBGL_ALWAYS_SOFTWARE": "1",
        })
        # In a session of its own: the session bus starts services on demand (the accessibility
        # bus, the document portal) that outlive it, and stopping the desktop reaches them too.
        log = open(os.path.join(self.tmp, "kwin.log"), "wb")
        self.logs["kwin"] = log.name
        proc = self.session = subprocess.Popen(
            ["dbus-run-session", "--", kwin, "--virtual", "--no-lockscreen", "--socket", self.socket,
             "--width", str(self.width), "--height", str(self.height), "--output-count", str(self.outputs), ready],
            env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True,
            preexec_fn=desktop._die_with_parent)
        log.close()
        bus = os.path.join(self.shared, "bus")

        def started():
            if proc.poll() is not None:
                raise DesktopError(f"kwin ended early:\n{self.log('kwin')[-3000:]}")
            return os.path.exists(bus)
        wait_until(started, timeout=90, what="KWin to start")
        with open(bus) as f:
            self.bus = f.read().strip()
        wait_until(lambda: self._shot_or_none(), timeout=30, what="KWin's screenshot service")
        if self.wallpaper:
            # A picture on the background layer of each output, under every window and panel.
            argv = ["swaybg"]
            for n, picture in enumerate(self.wallpaper):
                path = os.path.join(self.tmp, f"wallpaper-{n}.png")
                picture.save(path)
                argv += ["-o", f"Virtual-{n}", "-i", path, "-m", "stretch"]
            self.background = self.start_program(argv, name="swaybg")
            probe = (self.width // 2, self.height // 2)
            wait_until(lambda: (self._shot_or_none() or Image.new("RGB", (1, 1))).getpixel(probe)
                       == self.wallpaper[0].getpixel(probe), timeout=60, what="the wallpaper")
        if self.panel:
            config = os.path.join(self.tmp, "waybar")
            os.makedirs(config)
            with open(os.path.join(config, "config"), "w") as f:
                json.dump(WAYBAR_CONFIG, f)
            with open(os.path.join(config, "style.css"), "w") as f:
                f.write(WAYBAR_STYLE)
            self.waybar = self.start_program(["waybar", "-c", os.path.join(config, "config"),
                                              "-s", os.path.join(config, "style.css")], name="waybar")
            wait_until(lambda: self._panel_drawn(), timeout=60, what="waybar to draw itself")

    def stop(self):
        for name in ("waybar", "background"):
            if getattr(self, name, None):
                getattr(self, name).stop()
                setattr(self, name, None)
        session = getattr(self, "session", None)
        if session:
            for sig in (signal.SIGTERM, signal.SIGKILL):
                if not self._signal_session(sig):
                    break
                deadline = time.monotonic() + 3
                while time.monotonic() < deadline and self._signal_session(0):
                    session.poll()
                    time.sleep(0.1)
            session.poll()
            self.session = None
        super().stop()

    def _signal_session(self, sig):
        """Sends `sig` to every process of KWin's session; False when none is left."""
        try:
            os.killpg(self.session.pid, sig)
            return True
        except ProcessLookupError:
            return False

    def client_env(self, extra=None):
        env = super().client_env(extra)
        env["DBUS_SESSION_BUS_ADDRESS"] = getattr(self, "bus", "")
        return env

    def tool_run(self, *args, timeout=60):
        return subprocess.run([self.tool] + [str(a) for a in args], env=self.client_env(), capture_output=True,
                              timeout=timeout, check=True)

    def screenshot(self):
        # KWin now and then fails a screenshot while a window comes or goes; the next one works.
        for attempt in range(3):
            try:
                out = self.tool_run("shot", self.output).stdout
                break
            except subprocess.CalledProcessError:
                if attempt == 2:
                    raise
                time.sleep(0.2)
        head, data = out.split(b"\n", 1)
        width, height, stride, fmt = (int(n) for n in head.split())
        if fmt not in QIMAGE_FORMATS:
            raise DesktopError(f"KWin sent a picture in QImage format {fmt}")
        return Image.frombytes("RGB", (width, height), data, "raw", QIMAGE_FORMATS[fmt], stride)

    def _shot_or_none(self):
        try:
            return self.screenshot()
        except subprocess.CalledProcessError:
            return None

    def _panel_drawn(self):
        shot = self._shot_or_none()
        return shot is not None and shot.getpixel((shot.width - 2, 2)) == PANEL_COLOUR

    def set_primary(self, output):
        """Puts `output` first in Plasma's order of outputs, as the display settings do."""
        self.tool_run("primary", output)

    def set_scale(self, scale):
        self.tool_run("scale", self.output, scale)
        self.scale = scale

    def logical_size(self):
        return round(self.width / self.scale), round(self.height / self.scale)

    def windows(self):
        """Every window of the task list, as (pid, app id, title)."""
        lines = self.tool_run("windows").stdout.decode("utf-8", "replace").splitlines()
        return [(int(pid), app, title) for pid, app, title in (line.split("\t", 2) for line in lines)]

    def click(self, x, y):
        """A left click at (x, y), in the desktop's logical pixels."""
        self.tool_run("click", x, y)

    def key(self, *keys):
        self.tool_run("key", *(KEYS[k] for k in keys))
