"""A throwaway sway, the wlroots compositor: headless, one output, waybar as its panel, run
as the user nobody. Pictures come from grim (or, unscaled, from the tests' own screencopy
client), clicks and keys from the tests' input helper (wayland_input, with a virtual pointer
and keyboard for the desktop's whole life), the rest from swaymsg.

    with sway_desktop.Sway() as d:
        shot = d.screenshot()
"""

import io
import json
import os
import subprocess

from PIL import Image

from compositor import PANEL_COLOUR, Compositor, DesktopError, as_nobody, tool_path, wait_until, write_waybar

# A task list that shows every toplevel, beside a label.
WAYBAR_CONFIG = {
    "layer": "top",
    "position": "top",
    "height": 30,
    "modules-left": ["wlr/taskbar"],
    "modules-right": ["custom/label"],
    "wlr/taskbar": {"format": "{title}"},
    "custom/label": {"format": "Vorlix test panel"},
}
BACKGROUND = "#5a3d7a"


class Sway(Compositor):
    """sway on the headless backend, one output, waybar as its panel."""

    output = "HEADLESS-1"

    def __init__(self, width=1280, height=800, panel=True, xwayland=False):
        super().__init__()
        self.width, self.height = width, height
        self.panel = panel
        self.xwayland = xwayland
        self.scale = 1

    def start(self):
        self._check_tools("sway", "swaymsg", "grim", "setpriv")
        if self.panel:
            self._check_tools("waybar")
        self._need_root("sway refuses root, and becoming nobody needs root")
        self._make_folders()
        config = os.path.join(self.tmp, "sway.conf")
        lines = [
            f"output {self.output} resolution {self.width}x{self.height} position 0 0 bg {BACKGROUND} solid_color",
            "default_border none",
            # The input helper's pointer stays on the seat, and sway draws its cursor into every
            # picture of the output, where no turning moves it: it goes as soon as sway lets it
            # (a tenth of a second after the pointer's last event, which sway allows no sooner),
            # and the checks that follow a click wait for a picture that no longer changes.
            "seat * hide_cursor 100",
            f"xwayland {'enable' if self.xwayland else 'disable'}",
            # What the program under test is told of the X server, when there is one.
            f"exec sh -c 'echo $DISPLAY > {self.shared}/display'",
        ]
        if self.panel:
            # sway starts its bar command without splitting it into words: waybar finds
            # its files in the compositor user's own configuration folder.
            write_waybar(os.path.join(self.home, ".config", "waybar"), WAYBAR_CONFIG)
            lines.append("bar {\n  swaybar_command waybar\n}")
        with open(config, "w") as f:
            f.write("\n".join(lines) + "\n")
        env = self.base_env()
        # sway takes the socket name from nowhere: it picks wayland-N itself.
        env.update({"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"})
        proc = self._spawn(as_nobody(["sway", "-c", config]), "sway", env)

        def sockets():
            self._alive(proc, "sway")
            names = os.listdir(self.runtime)
            wayland = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            ipc = [n for n in names if n.startswith("sway-ipc")]
            return (wayland[0], ipc[0]) if wayland and ipc else None
        name, ipc = wait_until(sockets, timeout=60, what="sway's Wayland and IPC sockets",
                               seen=lambda: f"the runtime folder holding {sorted(os.listdir(self.runtime))}")
        self.socket = name
        self.ipc = os.path.join(self.runtime, ipc)
        # The pointer and the keyboard, on the seat before any program under test binds it.
        self.input = self.start_helper([tool_path("WAYLAND_INPUT")], "wayland_input")
        if self.panel:
            wait_until(self._panel_colour, timeout=60, what=f"waybar to draw itself in {PANEL_COLOUR}",
                       seen=lambda: f"the top right pixel {self._top_right()}")
        if self.xwayland:
            wait_until(self.x_display, timeout=60, what="sway to report its X display",
                       seen=lambda: f"nothing in {self.shared}/display")

    def client_env(self, extra=None):
        env = super().client_env(extra)
        env["SWAYSOCK"] = getattr(self, "ipc", "")
        return env

    def _top_right(self):
        try:
            return self.screenshot().getpixel((self.width - 2, 2))
        except subprocess.CalledProcessError as e:
            return f"no picture ({e})"

    def _panel_colour(self):
        return self._top_right() == PANEL_COLOUR

    def x_display(self):
        try:
            with open(os.path.join(self.shared, "display")) as f:
                return f.read().strip()
        except OSError:
            return ""

    def swaymsg(self, *args):
        out = self.run(["swaymsg", "-r"] + list(args)).stdout
        return json.loads(out) if out.strip() else None

    def set_scale(self, scale):
        self.swaymsg("output", self.output, "scale", str(scale))
        self.scale = scale

    def set_output(self, width, height, scale=1, transform="normal"):
        """The output's mode, scale and transform (sway's names: "90" turns it clockwise)."""
        self.swaymsg("output", self.output, "resolution", f"{width}x{height}", "scale", str(scale),
                     "transform", transform)
        self.scale = scale

    def set_background(self, picture=None):
        """`picture` (a PIL image), stretched over the output; None for the plain colour."""
        if picture is None:
            self.swaymsg("output", self.output, "bg", BACKGROUND, "solid_color")
            return
        path = os.path.join(self.shared, "background.png")
        picture.save(path)
        os.chmod(path, 0o644)
        self.swaymsg("output", self.output, "bg", path, "stretch")

    def screenshot(self):
        out = subprocess.run(["grim", "-t", "png", "-"], env=self.client_env(), capture_output=True,
                             timeout=30, check=True).stdout
        return Image.open(io.BytesIO(out)).convert("RGB")

    def raw_screenshot(self):
        """The output's own pixels, unscaled and unturned, in the rows of its mode: what the
        compositor holds, where grim scales to the logical size times the scale."""
        out = subprocess.run([tool_path("WAYLAND_SCREENCOPY")], env=self.client_env(), capture_output=True,
                             timeout=30, check=True).stdout
        return Image.open(io.BytesIO(out)).convert("RGB")

    def logical_size(self):
        for o in self.swaymsg("-t", "get_outputs"):
            if o["name"] == self.output:
                return o["rect"]["width"], o["rect"]["height"]
        raise DesktopError(f"no output {self.output}")

    def views(self):
        """Every window sway manages (what task lists are made from), as tree nodes."""
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and (node.get("app_id") or node.get("window")
                                                                or node.get("shell")):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.swaymsg("-t", "get_tree"))
        return found

    def windows(self):
        """Every window of the task list, as (pid, app id, title)."""
        return [(v.get("pid"), v.get("app_id"), v.get("name")) for v in self.views()]

    def click(self, x, y):
        """A left click at (x, y) of the output, in its logical pixels."""
        self.input.ask("click", x, y, *self.logical_size())

    def key(self, *keys):
        """Presses and releases each named key (xkb names: Escape, Return, x)."""
        for k in keys:
            self.input.ask("key", k)
