"""A throwaway KDE Plasma compositor: KWin on its virtual backend, for driving Vorlix.

KWin runs headless (`kwin_wayland --virtual`) under a session bus of its own
(dbus-run-session), drawing with Mesa's software OpenGL, which its screenshot
service needs. Waybar stands in as the panel: a layer-shell surface along the
top, as Plasma's own panel is; swaybg can put a picture on each output's background.

KWin lends its screenshot service, its input devices and its window list only
to programs whose installed desktop entry asks for them and names their
executable. So the program under test is installed into a scratch prefix with
`cmake --install`, exactly as a user would install it, and the tests' own
drivers get entries of their own beside it: kwin_tool (pictures, windows,
outputs) and wayland_input (KWin's fake input device, one for the desktop's
whole life, made before any program under test starts).

    with kwin_desktop.KWin(vorlix_build, kwin_tool) as d:
        shot = d.screenshot()
"""

import os
import shutil
import subprocess

from PIL import Image

from compositor import (PANEL_COLOUR, Compositor, DesktopError, DesktopUnavailable, tool_path, wait_until,
                        write_waybar)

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

# What each of the tests' drivers may use of KWin's own interfaces.
TOOL_ENTRIES = {
    "vorlix-test-driver": ("Vorlix test driver", "org.kde.KWin.ScreenShot2", "org_kde_plasma_window_management"),
    "vorlix-test-input": ("Vorlix test input", "", "org_kde_kwin_fake_input"),
}
TOOL_ENTRY = """[Desktop Entry]
Type=Application
Name={name}
Exec={exec}
X-KDE-DBUS-Restricted-Interfaces={bus}
X-KDE-Wayland-Interfaces={wayland}
"""


class KWin(Compositor):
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
        input_tool = os.path.realpath(tool_path("WAYLAND_INPUT"))
        for entry, program in (("vorlix-test-driver", self.tool), ("vorlix-test-input", input_tool)):
            name, bus, wayland = TOOL_ENTRIES[entry]
            with open(os.path.join(tools, f"{entry}.desktop"), "w") as f:
                f.write(TOOL_ENTRY.format(name=name, exec=program, bus=bus, wayland=wayland))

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
        proc = self._spawn_session(
            ["dbus-run-session", "--", kwin, "--virtual", "--no-lockscreen", "--socket", self.socket,
             "--width", str(self.width), "--height", str(self.height), "--output-count", str(self.outputs), ready],
            "kwin", env)
        bus = os.path.join(self.shared, "bus")

        def started():
            self._alive(proc, "kwin")
            return os.path.exists(bus)
        wait_until(started, timeout=120, what=f"KWin to start its session and write {bus}",
                   seen=lambda: f"the shared folder holding {sorted(os.listdir(self.shared))}")
        with open(bus) as f:
            self.bus = f.read().strip()
        # The pointer and the keyboard, on the seat before any program under test binds it.
        self.input = self.start_helper([input_tool], "wayland_input")
        self.screenshot()
        if self.wallpaper:
            # A picture on the background layer of each output, under every window and panel.
            argv = ["swaybg"]
            for n, picture in enumerate(self.wallpaper):
                path = os.path.join(self.tmp, f"wallpaper-{n}.png")
                picture.save(path)
                argv += ["-o", f"Virtual-{n}", "-i", path, "-m", "stretch"]
            self.background = self.start_program(argv, name="swaybg")
            probe = (self.width // 2, self.height // 2)
            wanted = self.wallpaper[0].getpixel(probe)
            wait_until(lambda: self.screenshot().getpixel(probe) == wanted, timeout=60,
                       what=f"the wallpaper's {wanted} in the middle of {self.output}",
                       seen=lambda: f"{self.screenshot().getpixel(probe)} there")
        if self.panel:
            config, style = write_waybar(os.path.join(self.tmp, "waybar"), WAYBAR_CONFIG)
            self.waybar = self.start_program(["waybar", "-c", config, "-s", style], name="waybar")
            wait_until(self._panel_drawn, timeout=60, what=f"waybar to draw itself in {PANEL_COLOUR}",
                       seen=lambda: f"the top right pixel {self._top_right()}")

    def stop(self):
        for name in ("waybar", "background"):
            if getattr(self, name, None):
                getattr(self, name).stop()
                setattr(self, name, None)
        super().stop()

    def client_env(self, extra=None):
        env = super().client_env(extra)
        env["DBUS_SESSION_BUS_ADDRESS"] = getattr(self, "bus", "")
        return env

    def tool_run(self, *args, timeout=60):
        return subprocess.run([self.tool] + [str(a) for a in args], env=self.client_env(), capture_output=True,
                              timeout=timeout, check=True)

    def screenshot(self):
        """A picture of `output`, in its device pixels."""
        # KWin now and then refuses a screenshot while a window comes or goes, and as it starts
        # its screenshot service: the picture is the first one it gives.
        failed = []

        def shot():
            try:
                return self.tool_run("shot", self.output).stdout
            except subprocess.CalledProcessError as e:
                failed.append(e.stderr.decode("utf-8", "replace").strip() or f"status {e.returncode}")
                return None
        out = wait_until(shot, timeout=60, interval=0.1, what=f"a screenshot of {self.output} from KWin",
                         seen=lambda: f"{len(failed)} refusals, the last: {failed[-1]}")
        head, data = out.split(b"\n", 1)
        width, height, stride, fmt = (int(n) for n in head.split())
        if fmt not in QIMAGE_FORMATS:
            raise DesktopError(f"KWin sent a picture in QImage format {fmt}")
        return Image.frombytes("RGB", (width, height), data, "raw", QIMAGE_FORMATS[fmt], stride)

    def _top_right(self):
        shot = self.screenshot()
        return shot.getpixel((shot.width - 2, 2))

    def _panel_drawn(self):
        return self._top_right() == PANEL_COLOUR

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
        self.input.ask("click", x, y, *self.logical_size())

    def key(self, *keys):
        """Presses and releases each named key (xkb names: Escape, Return, x, space)."""
        for k in keys:
            self.input.ask("key", k)
