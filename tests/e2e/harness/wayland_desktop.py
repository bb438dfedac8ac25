"""Throwaway Wayland desktops for driving Vorlix the way a person would see it.

A desktop here is a real compositor running headless (sway with waybar as
its panel), each with its own configuration and runtime folder in
a private temporary folder.  Compositors refuse to run as root, so they run
as the unprivileged user nobody; the tools that drive them (grim for
pictures, wtype for keys, a virtual-pointer client for clicks, swaymsg) and
the program under test connect to their socket from here.

    with wayland_desktop.Sway() as d:
        shot = d.screenshot()
"""

import io
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

from PIL import Image

import desktop
from desktop import DesktopError, DesktopUnavailable, Program, stop_process, wait_until

NOBODY = 65534

# A panel that never changes by itself, so that two pictures of an untouched
# desktop are the same; its task list shows every toplevel.
WAYBAR_CONFIG = {
    "layer": "top",
    "position": "top",
    "height": 30,
    "modules-left": ["wlr/taskbar"],
    "modules-right": ["custom/label"],
    "wlr/taskbar": {"format": "{title}"},
    "custom/label": {"format": "Vorlix test panel"},
}
WAYBAR_STYLE = """
* { font-family: DejaVu Sans; font-size: 13px; }
window#waybar { background: #20603a; color: #ffffff; }
"""


def as_nobody(argv):
    """The command line that runs `argv` as the compositor's own unprivileged user."""
    return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + list(argv)


class _Compositor:
    """What every headless compositor here shares: folders, processes, tools."""

    socket = "wayland-vorlix"

    def __init__(self):
        self.tmp = None
        self.procs = []
        self.logs = {}

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def _check_tools(self, *tools):
        for tool in tools:
            if shutil.which(tool) is None:
                raise DesktopUnavailable(f"{tool} is not installed")

    def _make_folders(self):
        self.tmp = tempfile.mkdtemp(prefix="vorlix-wayland-")
        os.chmod(self.tmp, 0o755)
        self.runtime = os.path.join(self.tmp, "runtime")
        self.home = os.path.join(self.tmp, "home")
        # A folder that the compositor's user may write to, for what it reports back.
        self.shared = os.path.join(self.tmp, "shared")
        for path, mode in ((self.runtime, 0o700), (self.home, 0o755), (self.shared, 0o777)):
            os.mkdir(path)
            os.chmod(path, mode)
        os.chown(self.runtime, NOBODY, NOBODY)
        os.chown(self.home, NOBODY, NOBODY)

    def _spawn(self, argv, log_name, env):
        log = open(os.path.join(self.tmp, f"{log_name}.log"), "wb")
        self.logs[log_name] = log.name
        proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                preexec_fn=desktop._die_with_parent)
        log.close()
        self.procs.append(proc)
        return proc

    def log(self, name):
        try:
            with open(self.logs[name], errors="replace") as f:
                return f.read()
        except (KeyError, OSError):
            return ""

    def base_env(self):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "LANG": "C.UTF-8",
        }
        return env

    def client_env(self, extra=None):
        """The environment of a client of this compositor (and of nothing else)."""
        env = self.base_env()
        env["WAYLAND_DISPLAY"] = self.socket
        env["HOME"] = os.path.join(self.tmp, "client-home")
        os.makedirs(env["HOME"], exist_ok=True)
        env.update(extra or {})
        return {k: v for k, v in env.items() if v is not None}

    def _wait_socket(self, proc, what, timeout=30):
        path = os.path.join(self.runtime, self.socket)

        def ready():
            if proc.poll() is not None:
                raise DesktopError(f"{what} ended early:\n{self.log(what)[-3000:]}")
            return os.path.exists(path)
        wait_until(ready, timeout=timeout, what=f"{what}'s socket")

    def stop(self):
        for proc in reversed(self.procs):
            stop_process(proc)
        self.procs = []
        if self.tmp and not os.environ.get("VORLIX_KEEP_DESKTOP"):
            shutil.rmtree(self.tmp, ignore_errors=True)
        if self in desktop._live_desktops:
            desktop._live_desktops.remove(self)

    def run(self, argv, check=True, timeout=30, extra_env=None):
        return subprocess.run(argv, env=self.client_env(extra_env), capture_output=True, text=True,
                              timeout=timeout, check=check)

    def start_program(self, argv, extra_env=None, name="program"):
        return Program(argv, self.client_env(extra_env), self.tmp, name=name)

    def key(self, *keys):
        """Presses and releases each named key (xkb names: Escape, Return, x)."""
        argv = ["wtype", "-s", "800"]
        for k in keys:
            argv += ["-k", k]
        self.run(argv)

    def screenshot(self):
        out = subprocess.run(["grim", "-t", "png", "-"], env=self.client_env(), capture_output=True,
                             timeout=30, check=True).stdout
        return Image.open(io.BytesIO(out)).convert("RGB")

    def wait_still(self, settle=0.5, timeout=15, take=None):
        """A picture of the screen, as `take` (the screenshot by default) gives it, once it
        has stopped changing."""
        take = take or self.screenshot
        last = [take()]

        def still():
            time.sleep(settle)
            now = take()
            same = now.tobytes() == last[0].tobytes()
            last[0] = now
            return now if same else None
        return wait_until(still, timeout=timeout, what="the screen to settle")


class Sway(_Compositor):
    """sway on the headless backend, one output, waybar as its panel."""

    output = "HEADLESS-1"

    def __init__(self, width=1280, height=800, panel=True, xwayland=False):
        super().__init__()
        self.width, self.height = width, height
        self.panel = panel
        self.xwayland = xwayland

    def start(self):
        self._check_tools("sway", "swaymsg", "grim", "wtype", "setpriv")
        if self.panel:
            self._check_tools("waybar")
        if os.geteuid() != 0:
            raise DesktopUnavailable("sway refuses root, and becoming nobody needs root")
        desktop._install_sigterm_handler()
        desktop._live_desktops.append(self)
        self._make_folders()
        config = os.path.join(self.tmp, "sway.conf")
        lines = [
            f"output {self.output} resolution {self.width}x{self.height} position 0 0 bg #5a3d7a solid_color",
            "default_border none",
            f"xwayland {'enable' if self.xwayland else 'disable'}",
            # What the program under test is told of the X server, when there is one.
            f"exec sh -c 'echo $DISPLAY > {self.shared}/display'",
        ]
        if self.panel:
            # sway starts its bar command without splitting it into words: waybar finds
            # its files in the compositor user's own configuration folder.
            waybar = os.path.join(self.home, ".config", "waybar")
            os.makedirs(waybar)
            with open(os.path.join(waybar, "config"), "w") as f:
                json.dump(WAYBAR_CONFIG, f)
            with open(os.path.join(waybar, "style.css"), "w") as f:
                f.write(WAYBAR_STYLE)
            lines.append("bar {\n  swaybar_command waybar\n}")
        with open(config, "w") as f:
            f.write("\n".join(lines) + "\n")
        env = self.base_env()
        env.update({
            "WLR_BACKENDS": "headless",
            "WLR_LIBINPUT_NO_DEVICES": "1",
            "WLR_RENDERER": "pixman",
            "WAYLAND_DISPLAY": self.socket,
        })
        # sway takes the socket name from nowhere else; it picks wayland-N itself.
        env.pop("WAYLAND_DISPLAY")
        proc = self._spawn(as_nobody(["sway", "-c", config]), "sway", env)

        def socket():
            if proc.poll() is not None:
                raise DesktopError(f"sway ended early:\n{self.log('sway')[-3000:]}")
            names = [n for n in os.listdir(self.runtime) if n.startswith("wayland-") and not n.endswith(".lock")]
            ipc = [n for n in os.listdir(self.runtime) if n.startswith("sway-ipc")]
            return (names[0], ipc[0]) if names and ipc else None
        name, ipc = wait_until(socket, timeout=30, what="sway's sockets")
        self.socket = name
        self.ipc = os.path.join(self.runtime, ipc)
        if self.panel:
            wait_until(lambda: self._panel_drawn(), timeout=30, what="waybar to draw itself")
        if self.xwayland:
            wait_until(lambda: self.x_display(), timeout=30, what="sway to report its X display")

    def client_env(self, extra=None):
        env = super().client_env(extra)
        env["SWAYSOCK"] = getattr(self, "ipc", "")
        return env

    def _panel_drawn(self):
        try:
            return self.screenshot().getpixel((self.width - 2, 2)) == (0x20, 0x60, 0x3a)
        except subprocess.CalledProcessError:
            return False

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

    def set_output(self, width, height, scale=1, transform="normal"):
        """The output's mode, scale and transform (sway's names: "90" turns it clockwise)."""
        self.swaymsg("output", self.output, "resolution", f"{width}x{height}", "scale", str(scale),
                     "transform", transform)

    def set_background(self, picture=None):
        """`picture` (a PIL image), stretched over the output; None for the plain colour."""
        if picture is None:
            self.swaymsg("output", self.output, "bg", "#5a3d7a", "solid_color")
            return
        path = os.path.join(self.shared, "background.png")
        picture.save(path)
        os.chmod(path, 0o644)
        self.swaymsg("output", self.output, "bg", path, "stretch")

    def raw_screenshot(self):
        """The output's own pixels, unscaled and unturned, in the rows of its mode: what the
        compositor holds, where grim scales to the logical size times the scale."""
        helper = os.environ.get("WAYLAND_SCREENCOPY") or shutil.which("wayland_screencopy")
        if not helper:
            raise DesktopError("no wayland_screencopy helper: set WAYLAND_SCREENCOPY")
        out = subprocess.run([helper], env=self.client_env(), capture_output=True, timeout=30, check=True).stdout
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

    def click(self, x, y):
        """A left click at (x, y) of the output, in its logical pixels."""
        w, h = self.logical_size()
        helper = os.environ.get("WAYLAND_CLICK") or shutil.which("wayland_click")
        if not helper:
            raise DesktopError("no wayland_click helper: set WAYLAND_CLICK")
        self.run([helper, str(x), str(y), str(w), str(h)])



class Weston(_Compositor):
    """weston on its headless backend: a compositor that gives programs no way to read the
    screen and has no layer shell, so programs get ordinary windows only. Started with
    --debug, it lets weston-screenshooter take pictures for the tests."""

    socket = "wayland-vorlix"

    def __init__(self, width=1024, height=768):
        super().__init__()
        self.width, self.height = width, height

    def start(self):
        self._check_tools("weston", "weston-screenshooter", "setpriv")
        if os.geteuid() != 0:
            raise DesktopUnavailable("becoming nobody needs root")
        desktop._install_sigterm_handler()
        desktop._live_desktops.append(self)
        self._make_folders()
        config = os.path.join(self.tmp, "weston.ini")
        with open(config, "w") as f:
            f.write("[core]\nidle-time=0\n[shell]\npanel-position=none\nbackground-color=0xff5a3d7a\n")
        proc = self._spawn(as_nobody(["weston", "--backend=headless-backend.so", f"--width={self.width}",
                                      f"--height={self.height}", f"--socket={self.socket}",
                                      f"--config={config}", "--use-pixman", "--debug"]), "weston",
                           self.base_env())
        self._wait_socket(proc, "weston")
        wait_until(lambda: self._background_drawn(), timeout=30, what="weston to draw its background")

    def _background_drawn(self):
        try:
            return self.screenshot().getpixel((self.width // 2, self.height // 2)) == (0x5a, 0x3d, 0x7a)
        except (subprocess.CalledProcessError, OSError, IndexError):
            return False

    def screenshot(self):
        # The screenshooter writes its picture into the folder it runs in, as its own user.
        for name in os.listdir(self.shared):
            os.remove(os.path.join(self.shared, name))
        subprocess.run(as_nobody(["weston-screenshooter"]), env=self.client_env(), cwd=self.shared,
                       capture_output=True, timeout=30, check=True)
        names = [n for n in os.listdir(self.shared) if n.endswith(".png")]
        if not names:
            raise DesktopError("weston-screenshooter left no picture")
        with Image.open(os.path.join(self.shared, names[0])) as shot:
            return shot.convert("RGB")


def _own_group_dying_with_parent():
    os.setsid()
    desktop._die_with_parent()


# X keysyms of the keys the tests press on GNOME Shell.
KEYSYMS = {"Escape": 0xff1b, "Return": 0xff0d, "x": 0x78, "Super_L": 0xffeb}


class GnomeShell(_Compositor):
    """GNOME Shell as a headless Wayland compositor with one virtual monitor, in a session bus
    of its own, with the desktop portal (xdg-desktop-portal and its GNOME backend) started
    from that bus when first asked. The portal's screenshot permission is granted beforehand,
    as a user's answer to GNOME's one-time question would. Pictures come from the shell's own
    screenshot service, input from Mutter's remote desktop service."""

    socket = "wayland-vorlix-gnome"
    # The shell draws its top bar this high, in its own stage, above every window.
    bar_height = 32

    def __init__(self, width=1280, height=800, background=None, more_monitors=()):
        """`background`, a PIL image, becomes the desktop's background picture; `more_monitors`
        are the (width, height) of virtual monitors beside the first, to its right."""
        super().__init__()
        self.width, self.height = width, height
        self.more_monitors = list(more_monitors)
        self.background = background
        self.session = None
        self.last_answer = ""

    def start(self):
        self._check_tools("gnome-shell", "dbus-run-session", "dbus-daemon", "dbus-update-activation-environment",
                          "gdbus", "gsettings", "setpriv")
        for path in ("/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-gnome"):
            if not os.path.exists(path):
                raise DesktopUnavailable(f"{path} is not installed")
        if subprocess.run(["/usr/bin/python3", "-c", "import gi"], capture_output=True).returncode != 0:
            raise DesktopUnavailable("the system's Python has no PyGObject (python3-gi)")
        if os.geteuid() != 0:
            raise DesktopUnavailable("becoming nobody needs root")
        desktop._install_sigterm_handler()
        desktop._live_desktops.append(self)
        self._make_folders()
        self.helper = os.path.join(self.tmp, "gnome_shell_bus.py")
        shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "gnome_shell_bus.py"), self.helper)
        os.chmod(self.helper, 0o644)
        self.bus_file = os.path.join(self.shared, "bus")
        system_bus = os.path.join(self.runtime, "system-bus")
        store = "org.freedesktop.impl.portal.PermissionStore"
        lines = [
            "#!/bin/sh",
            f'echo "$DBUS_SESSION_BUS_ADDRESS" > {self.bus_file}.part && mv {self.bus_file}.part {self.bus_file}',
            # The shell asks the system bus for the login manager; a bus of its own stands in.
            f"dbus-daemon --session --nofork --address=unix:path={system_bus} &",
            f"export DBUS_SYSTEM_BUS_ADDRESS=unix:path={system_bus}",
            # Banners ("Screen Lock disabled") would come and go over the pictures.
            "gsettings set org.gnome.desktop.notifications show-banners false",
            f"gdbus call --session --dest {store} --object-path /org/freedesktop/impl/portal/PermissionStore"
            f" --method {store}.SetPermission screenshot true screenshot '' \"['yes']\" >/dev/null",
            # The portal, started from this bus when first asked, must find the shell's display.
            f"dbus-update-activation-environment WAYLAND_DISPLAY={self.socket} XDG_CURRENT_DESKTOP=GNOME"
            " XDG_SESSION_TYPE=wayland",
            # No Xwayland: the X display numbers are shared with every other desktop on the
            # machine, and the run needs none.
            f"exec gnome-shell --headless --wayland --no-x11 --wayland-display {self.socket} "
            + " ".join(f"--virtual-monitor {w}x{h}" for w, h in [(self.width, self.height)] + self.more_monitors),
        ]
        if self.background:
            picture = os.path.join(self.tmp, "background.png")
            self.background.save(picture)
            os.chmod(picture, 0o644)
            lines.insert(5, f"gsettings set org.gnome.desktop.background picture-uri 'file://{picture}'")
            lines.insert(6, "gsettings set org.gnome.desktop.background picture-options stretched")
        script = os.path.join(self.tmp, "session.sh")
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\n")
        os.chmod(script, 0o755)
        # The shell waits for its screen recorder's service as it starts, and that service,
        # missing PipeWire here, at times neither starts nor fails for two minutes. The bus
        # finds it first in a folder of the test's own, where it fails at once.
        services = os.path.join(self.tmp, "data", "dbus-1", "services")
        os.makedirs(services)
        with open(os.path.join(services, "org.gnome.Shell.Screencast.service"), "w") as f:
            f.write("[D-BUS Service]\nName=org.gnome.Shell.Screencast\nExec=/bin/false\n")
        for folder in (os.path.join(self.tmp, "data"), os.path.dirname(services), services):
            os.chmod(folder, 0o755)
        env = self.base_env()
        env.update({"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_TYPE": "wayland",
                    "XDG_DATA_DIRS": f"{self.tmp}/data:/usr/local/share:/usr/share", "XDG_CONFIG_DIRS": "/etc/xdg"})
        # A process group of its own: the session's helpers (the stand-in system bus, the
        # portal and the services its bus started) go with it.
        log = open(os.path.join(self.tmp, "gnome-shell.log"), "wb")
        self.logs["gnome-shell"] = log.name
        proc = self.session = subprocess.Popen(
            as_nobody(["dbus-run-session", "--", script]), env=env, stdin=subprocess.DEVNULL, stdout=log,
            stderr=log, preexec_fn=_own_group_dying_with_parent)
        log.close()
        # llvmpipe on a loaded machine: the shell takes its time to come up.
        self._wait_socket(proc, "gnome-shell", timeout=90)
        self.bus = wait_until(lambda: self._bus_address(proc), timeout=30, what="the session bus")
        try:
            wait_until(lambda: self._shell_ready(proc), timeout=150, interval=0.5,
                       what="the shell to answer on the session bus")
        except TimeoutError as e:
            raise DesktopError(f"{e} ({self.last_answer}):\n{self.log('gnome-shell')[-3000:]}") from None
        # The shell opens its overview once it has started, as it greets a user; the desktop
        # is below it. It is closed until it stays closed.
        def overview_closed():
            self.gdbus("--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell", "--method",
                       "org.freedesktop.DBus.Properties.Set", "org.gnome.Shell", "OverviewActive", "<false>")
            time.sleep(3)
            return not self._overview_active()
        wait_until(overview_closed, timeout=90, interval=0.5, what="the overview to close")
        self.wait_still(settle=1.0, timeout=60)

    def stop(self):
        if self.session is not None:
            for sig in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.killpg(self.session.pid, sig)
                except ProcessLookupError:
                    break
                try:
                    self.session.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    pass
            self.session = None
        # The portal's document store mounts itself in the runtime folder, and its mount
        # outlives it. Only its own user may look at it, so it is not looked at first.
        if self.tmp:
            subprocess.run(["umount", "--lazy", os.path.join(self.runtime, "doc")], capture_output=True)
        super().stop()

    def _bus_address(self, proc):
        if proc.poll() is not None:
            raise DesktopError(f"gnome-shell ended early:\n{self.log('gnome-shell')[-3000:]}")
        try:
            with open(self.bus_file) as f:
                return f.read().strip() or None
        except OSError:
            return None

    def client_env(self, extra=None):
        env = super().client_env(extra)
        env["DBUS_SESSION_BUS_ADDRESS"] = getattr(self, "bus", "")
        env["XDG_CURRENT_DESKTOP"] = "GNOME"
        return {k: v for k, v in env.items() if v}

    def as_user(self, argv, check=True, timeout=60):
        return subprocess.run(as_nobody(argv), env=self.client_env(), capture_output=True, text=True,
                              timeout=timeout, check=check)

    def gdbus(self, *args, check=True):
        return self.as_user(["gdbus", "call", "--session", "--timeout", "20"] + list(args), check=check)

    def _shell_ready(self, proc):
        if proc.poll() is not None:
            raise DesktopError(f"gnome-shell ended early:\n{self.log('gnome-shell')[-3000:]}")
        r = self.gdbus("--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell",
                       "--method", "org.freedesktop.DBus.Properties.Get", "org.gnome.Shell", "ShellVersion",
                       check=False)
        self.last_answer = (r.stdout + r.stderr).strip()
        return r.returncode == 0

    def overview_active(self):
        """True while the shell shows its overview."""
        return self._overview_active()

    def _overview_active(self):
        r = self.gdbus("--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell",
                       "--method", "org.freedesktop.DBus.Properties.Get", "org.gnome.Shell", "OverviewActive")
        return "true" in r.stdout

    def _helper(self, *args):
        return self.as_user(["/usr/bin/python3", self.helper] + [str(a) for a in args])

    def screenshot(self):
        path = os.path.join(self.shared, "shot.png")
        if os.path.exists(path):
            os.remove(path)
        self._helper("screenshot", path)
        with Image.open(path) as shot:
            return shot.convert("RGB")

    def key(self, *keys):
        for k in keys:
            self._helper("key", KEYSYMS[k])

    def click(self, x, y):
        self._helper("click", x, y)

    def logical_size(self):
        return self.width, self.height

    def monitors(self):
        """{connector: (x, y, width, height, primary)} of the monitors, at scale 1."""
        return {m["connector"]: (m["x"], m["y"], m["width"], m["height"], m["primary"])
                for m in json.loads(self._helper("monitors").stdout)}

    def make_primary(self, connector):
        self._helper("primary", connector)

    def start_program(self, argv, extra_env=None, name="program"):
        # Only the session bus's own user may use it: the program runs as that user, from a
        # copy that user can reach.
        program = os.path.join(self.shared, os.path.basename(argv[0]))
        if not os.path.exists(program):
            shutil.copy(argv[0], program)
            os.chmod(program, 0o755)
        return Program(as_nobody([program] + list(argv[1:])), self.client_env(extra_env), self.tmp, name=name)
