"""A throwaway GNOME Shell: a headless Wayland compositor with virtual monitors, in a session
bus of its own, run as the user nobody, with the desktop portal (xdg-desktop-portal and its
GNOME backend) started from that bus when first asked. The portal's screenshot permission is
granted beforehand, as a user's answer to GNOME's one-time question would. Pictures come from
the shell's own screenshot service, input from Mutter's remote desktop service, both through
gnome_shell_bus.py beside this file.

    with gnome_shell_desktop.GnomeShell() as d:
        shot = d.screenshot()
"""

import json
import os
import shutil
import subprocess

from PIL import Image

from compositor import (Compositor, DesktopError, DesktopUnavailable, Helper, Program, as_nobody, stop_group,
                        wait_until)

# X keysyms of the keys the tests press on GNOME Shell.
KEYSYMS = {"Escape": 0xff1b, "Return": 0xff0d, "x": 0x78, "Super_L": 0xffeb}
PORTAL = ("/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-gnome")
# What the shell writes to its log once it has started: its startup animation, which ends in
# the overview, is over.
STARTED = "GNOME Shell started at"


class BusHelper(Helper):
    """gnome_shell_bus.py, which speaks JSON: a list for a request, {"ok": value} or
    {"error": why} for an answer."""

    def encode(self, request):
        return json.dumps(list(request))

    def decode(self, line):
        reply = json.loads(line)
        if "error" in reply:
            raise DesktopError(f"{self.name}: {reply['error']}")
        return reply["ok"]


class GnomeShell(Compositor):
    """GNOME Shell --headless with one virtual monitor, and more beside it to its right."""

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
        self.bus_helper = None
        self.last_answer = ""

    def start(self):
        self._check_tools("gnome-shell", "dbus-run-session", "dbus-daemon", "dbus-update-activation-environment",
                          "gdbus", "gsettings", "setpriv")
        for path in PORTAL:
            if not os.path.exists(path):
                raise DesktopUnavailable(f"{path} is not installed")
        if subprocess.run(["/usr/bin/python3", "-c", "import gi"], capture_output=True).returncode != 0:
            raise DesktopUnavailable("the system's Python has no PyGObject (python3-gi)")
        self._need_root()
        self._make_folders()
        self.bus_file = os.path.join(self.shared, "bus")
        proc = self._spawn_session(as_nobody(["dbus-run-session", "--", self._session_script()]), "gnome-shell",
                                   self._session_env())
        # llvmpipe on a loaded machine: the shell takes its time to come up.
        self._wait_socket(proc, "gnome-shell", timeout=120)
        self.bus = wait_until(lambda: self._bus_address(proc), timeout=60,
                              what=f"the session bus's address in {self.bus_file}", seen=lambda: "no address written")
        wait_until(lambda: self._shell_ready(proc), timeout=150, interval=0.5,
                   what="the shell to answer on the session bus",
                   seen=lambda: f"{self.last_answer!r}; the shell's log ends:\n{self.log('gnome-shell')[-3000:]}")
        # The shell starts in its overview, as it greets a user; the desktop is below it. Once
        # the startup is over, nothing opens it again by itself.
        wait_until(lambda: self._alive(proc, "gnome-shell") or STARTED in self.log("gnome-shell"), timeout=150,
                   interval=0.2, what=f"the shell to log {STARTED!r}",
                   seen=lambda: f"a log that ends:\n{self.log('gnome-shell')[-2000:]}")
        self.set_overview(False)
        self._start_bus_helper()
        self.wait_still(settle=1.0, timeout=60)

    def _session_script(self):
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
        ]
        if self.background:
            picture = os.path.join(self.tmp, "background.png")
            self.background.save(picture)
            os.chmod(picture, 0o644)
            lines += [f"gsettings set org.gnome.desktop.background picture-uri 'file://{picture}'",
                      "gsettings set org.gnome.desktop.background picture-options stretched"]
        lines += [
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
        script = os.path.join(self.tmp, "session.sh")
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\n")
        os.chmod(script, 0o755)
        return script

    def _session_env(self):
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
        return env

    def _start_bus_helper(self):
        # The helper runs as the bus's own user, from a copy that user can read.
        helper = os.path.join(self.tmp, "gnome_shell_bus.py")
        shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "gnome_shell_bus.py"), helper)
        os.chmod(helper, 0o644)
        self.bus_helper = self.start_helper(as_nobody(["/usr/bin/python3", helper]), "gnome_shell_bus.py",
                                            kind=BusHelper)

    def _ask(self, *request, timeout=90):
        return self.bus_helper.ask(*request, timeout=timeout)

    def stop(self):
        self.stop_helpers()
        self.bus_helper = None
        if self.session is not None:
            stop_group(self.session)
            self.session = None
        # The portal's document store mounts itself in the runtime folder, and its mount
        # outlives it. Only its own user may look at it, so it is not looked at first.
        if self.tmp:
            subprocess.run(["umount", "--lazy", os.path.join(self.runtime, "doc")], capture_output=True)
        super().stop()

    def _bus_address(self, proc):
        self._alive(proc, "gnome-shell")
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
        self._alive(proc, "gnome-shell")
        r = self.gdbus("--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell",
                       "--method", "org.freedesktop.DBus.Properties.Get", "org.gnome.Shell", "ShellVersion",
                       check=False)
        self.last_answer = (r.stdout + r.stderr).strip()
        return r.returncode == 0

    def overview_active(self):
        """True while the shell shows its overview."""
        r = self.gdbus("--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell",
                       "--method", "org.freedesktop.DBus.Properties.Get", "org.gnome.Shell", "OverviewActive")
        return "true" in r.stdout

    def set_overview(self, shown):
        """Opens or closes the overview, and waits until the shell says it is so."""
        self.gdbus("--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell", "--method",
                   "org.freedesktop.DBus.Properties.Set", "org.gnome.Shell", "OverviewActive",
                   "<true>" if shown else "<false>")
        wait_until(lambda: self.overview_active() == shown, timeout=60, interval=0.2,
                   what=f"the overview to {'open' if shown else 'close'}",
                   seen=lambda: f"the overview {'shut' if shown else 'still open'}")

    def screenshot(self):
        path = os.path.join(self.shared, "shot.png")
        if os.path.exists(path):
            os.remove(path)
        self._ask("screenshot", path)
        with Image.open(path) as shot:
            return shot.convert("RGB")

    def key(self, *keys):
        for k in keys:
            self._ask("key", KEYSYMS[k])

    def click(self, x, y):
        self._ask("click", x, y)

    def logical_size(self):
        return self.width, self.height

    def monitors(self):
        """{connector: (x, y, width, height, primary)} of the monitors, at scale 1."""
        return {m["connector"]: (m["x"], m["y"], m["width"], m["height"], m["primary"])
                for m in self._ask("monitors")}

    def make_primary(self, connector):
        self._ask("primary", connector)

    def start_program(self, argv, extra_env=None, name="program"):
        # Only the session bus's own user may use it: the program runs as that user, from a
        # copy that user can reach.
        program = os.path.join(self.shared, os.path.basename(argv[0]))
        if not os.path.exists(program):
            shutil.copy(argv[0], program)
            os.chmod(program, 0o755)
        return Program(as_nobody([program] + list(argv[1:])), self.client_env(extra_env), self.tmp, name=name)
