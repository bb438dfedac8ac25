"""X servers for the tests: Xvfb for one monitor, Xorg with the dummy video driver for
several.  Each server picks a free display number itself and writes it down once it
accepts clients (-displayfd), so nothing can take the number between a look and the
start, however many desktops start side by side.
"""

import os
import re
import select
import shutil

from processes import DesktopError, DesktopUnavailable, log_tail, spawn, stop_process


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

    For the tests that need a number no server answers on; servers of the harness pick
    their own.  Starting at an offset taken from the process id keeps test files that
    CTest runs side by side from all looking at the same number.
    """
    if first is None:
        first = 20 + (os.getpid() % 60) * 3
    for n in range(first, first + count):
        if not _display_taken(n):
            yield n


def _start_with_displayfd(argv, log_path, name, timeout):
    """Start a server that takes `-displayfd FD`; return (process, ":N")."""
    read_end, write_end = os.pipe()
    try:
        proc = spawn(argv[:1] + ["-displayfd", str(write_end)] + argv[1:], log_path,
                     pass_fds=(write_end,))
    finally:
        os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        ready, _, _ = select.select([pipe], [], [], timeout)
        if ready:
            number = pipe.readline().strip()
    if not number.isdigit():
        stop_process(proc)
        raise DesktopError(f"{name} named no display within {timeout:g} s (exit status "
                           f"{proc.returncode}); its output ends:\n{log_tail(log_path)}")
    return proc, f":{number.decode()}"


def start_xvfb(tmp, width, height, depth, extra_args=()):
    """An Xvfb server of one screen; (process, display)."""
    if shutil.which("Xvfb") is None:
        raise DesktopUnavailable("Xvfb is not installed")
    return _start_with_displayfd(
        ["Xvfb", "-screen", "0", f"{width}x{height}x{depth}", "-nolisten", "tcp", "-noreset"]
        + list(extra_args), os.path.join(tmp, "xvfb.log"), "Xvfb", 30)


def _xorg_conf(width, height):
    virtual_w = max(width, 2304)
    virtual_h = max(height, 1024)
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


def start_dummy_xorg(tmp, width, height):
    """Xorg with the dummy video driver and a configuration of its own; (process, display)."""
    if shutil.which("Xorg") is None:
        raise DesktopUnavailable("Xorg is not installed")
    drivers = ["/usr/lib/xorg/modules/drivers/dummy_drv.so",
               "/usr/lib64/xorg/modules/drivers/dummy_drv.so"]
    if not any(os.path.exists(p) for p in drivers):
        raise DesktopUnavailable("the Xorg dummy video driver is not installed")
    if os.geteuid() != 0:
        raise DesktopUnavailable("Xorg with a private config file needs root here")
    conf = os.path.join(tmp, "xorg.conf")
    with open(conf, "w") as f:
        f.write(_xorg_conf(width, height))
    # An empty config directory would make Xorg fall back to the system
    # one, so it gets one harmless file of its own.
    confdir = os.path.join(tmp, "xorg.conf.d")
    os.makedirs(confdir, exist_ok=True)
    with open(os.path.join(confdir, "00-nothing.conf"), "w") as f:
        f.write("# Deliberately empty.\n")
    logfile = os.path.join(tmp, "xorg.log")
    try:
        return _start_with_displayfd(
            ["Xorg", "-config", conf, "-configdir", confdir, "-noreset", "-nolisten", "tcp",
             "-logfile", logfile, "+extension", "RANDR"],
            os.path.join(tmp, "xorg.out"), "Xorg", 30)
    except DesktopError as e:
        detail = ""
        if os.path.exists(logfile):
            with open(logfile, errors="replace") as f:
                errors = [line.rstrip() for line in f if "(EE)" in line]
            detail = "\n".join(errors[-15:])
        raise DesktopUnavailable(f"Xorg with the dummy driver did not start: {e}\n{detail}")


class MonitorLayout:
    """Sets the dummy driver's outputs to the asked sizes and places with xrandr."""

    def __init__(self, run):
        self.run = run

    def _xrandr(self, *args):
        return self.run(["xrandr", *args], check=True).stdout

    def _outputs(self):
        """Output names in the server's order, and all mode names it knows."""
        outputs, modes = [], set()
        for line in self._xrandr("--query").splitlines():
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

    def apply(self, layout, primary):
        """`layout` is a list of (width, height, x, y), one per output in the driver's order."""
        outputs, modes = self._outputs()
        if len(outputs) < len(layout):
            raise DesktopUnavailable(
                f"the dummy driver offers {len(outputs)} output(s) ({outputs}), "
                f"{len(layout)} needed")
        args = []
        for i, (w, h, x, y) in enumerate(layout):
            mode = self._ensure_mode(w, h, modes)
            # Adding a mode that is already there fails harmlessly.
            self.run(["xrandr", "--addmode", outputs[i], mode], check=False)
            args += ["--output", outputs[i], "--mode", mode, "--pos", f"{x}x{y}"]
            if i == primary:
                args.append("--primary")
        self._xrandr(*args)
