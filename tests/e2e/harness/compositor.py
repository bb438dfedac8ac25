"""What every throwaway Wayland compositor of the tests shares: its folders, its processes,
its clients' environment, waiting for its socket and for a still screen.

Each compositor has a module of its own beside this one (sway_desktop, weston_desktop,
kwin_desktop, gnome_shell_desktop), with a class over `Compositor`:

    with sway_desktop.Sway() as d:
        shot = d.screenshot()

Compositors refuse to run as root, so most of them run as the unprivileged user nobody; the
tools that drive them and the program under test connect to their socket from here. What
drives a desktop for its whole life (its pointer and keyboard, GNOME's bus) is a `Helper`:
a program started with the desktop, asked one request a line.
"""

import json
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

import processes
from processes import DesktopError, DesktopUnavailable, Program, stop_process, wait_until  # noqa: F401

NOBODY = 65534

# The colour of the panel the layer-shell compositors show (waybar), and how it looks: a
# panel that never changes by itself, so that two pictures of an untouched desktop are the same.
PANEL_COLOUR = (0x20, 0x60, 0x3a)
WAYBAR_STYLE = """
* { font-family: DejaVu Sans; font-size: 13px; }
window#waybar { background: #20603a; color: #ffffff; }
"""


def as_nobody(argv):
    """The command line that runs `argv` as the compositor's own unprivileged user."""
    return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + list(argv)


def write_waybar(folder, config):
    """Writes waybar's configuration (a dict) and the panel's style into `folder`; returns
    the two paths."""
    os.makedirs(folder, exist_ok=True)
    paths = os.path.join(folder, "config"), os.path.join(folder, "style.css")
    with open(paths[0], "w") as f:
        json.dump(config, f)
    with open(paths[1], "w") as f:
        f.write(WAYBAR_STYLE)
    return paths


def stop_group(proc, grace=5.0):
    """Stops `proc` and every process of its process group (a session's helpers, the services
    its bus started), politely and then firmly, waiting each time until none is left."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            break
        deadline = time.monotonic() + grace
        while time.monotonic() < deadline:
            proc.poll()
            try:
                os.killpg(proc.pid, 0)
            except ProcessLookupError:
                break
            time.sleep(0.05)
        else:
            continue
        break
    proc.poll()


def tool_path(variable):
    """The path of one of the tests' own Wayland clients, from the environment (`variable`,
    as CTest sets it) or PATH."""
    path = os.environ.get(variable.upper()) or shutil.which(variable.lower())
    if not path:
        raise DesktopError(f"no {variable.lower()} helper: set {variable.upper()}")
    return path


class Helper:
    """A program that lives as long as its desktop, and answers each request written to its
    standard input, one a line, with one line on its standard output once the request is
    carried out; its first line says that it is ready. A request is a list of words and
    numbers; an answer is "ok", "ok VALUE" or "error WHY" (subclasses may speak otherwise)."""

    def __init__(self, argv, env, name, log):
        """`log`: the file its standard error goes to, and a way of reading it back."""
        self.name = name
        self.log_path = log
        with open(log, "wb") as err:
            self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err,
                                         text=True, preexec_fn=processes.die_with_parent)

    def encode(self, request):
        return " ".join(str(word) for word in request)

    def decode(self, line):
        """The value of an answer; raises DesktopError for an error."""
        word, _, rest = line.rstrip("\n").partition(" ")
        if word == "error":
            raise DesktopError(f"{self.name}: {rest}")
        if word not in ("ok", "ready"):
            raise DesktopError(f"{self.name} answered {line!r}")
        return rest or None

    def log(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def answer(self, what, timeout):
        """The helper's answer to `what`, the request it was sent last."""
        deadline = time.monotonic() + timeout
        while not select.select([self.proc.stdout], [], [], max(0.0, deadline - time.monotonic()))[0]:
            if time.monotonic() >= deadline:
                raise TimeoutError(f"timed out after {timeout:g}s waiting for {self.name} to answer {what};"
                                   f" its log: {self.log()[-2000:]!r}")
        line = self.proc.stdout.readline()
        if not line:
            raise DesktopError(f"{self.name} ended ({self.proc.wait()}) on {what}:\n{self.log()[-3000:]}")
        return self.decode(line)

    def ask(self, *request, timeout=90):
        self.proc.stdin.write(self.encode(request) + "\n")
        self.proc.stdin.flush()
        return self.answer(request, timeout)

    def stop(self):
        """Ends its input, which ends it, and makes sure it has ended."""
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        stop_process(self.proc)


def _own_group_dying_with_parent():
    os.setsid()
    processes.die_with_parent()


class Compositor:
    """A headless compositor in a private temporary folder: its runtime folder (where its
    socket is), a home, and a folder its own user may write to. Subclasses start it in
    `start`, and may hold a whole session of processes (`session`) in a group of its own."""

    socket = "wayland-vorlix"

    def __init__(self):
        self.tmp = None
        self.procs = []
        self.logs = {}
        self.session = None
        self.helpers = []

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        raise NotImplementedError

    def _check_tools(self, *tools):
        for tool in tools:
            if shutil.which(tool) is None:
                raise DesktopUnavailable(f"{tool} is not installed")

    def _need_root(self, why="becoming nobody needs root"):
        if os.geteuid() != 0:
            raise DesktopUnavailable(why)

    def _make_folders(self):
        processes.keep_alive_until_exit(self)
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

    def _open_log(self, name):
        log = open(os.path.join(self.tmp, f"{name}.log"), "wb")
        self.logs[name] = log.name
        return log

    def start_helper(self, argv, name, kind=Helper, env=None, timeout=60):
        """Starts a `Helper` (of class `kind`) that `stop` ends before the desktop, once it
        says it is ready."""
        helper = kind(argv, env or self.client_env(), name, os.path.join(self.tmp, f"{name}.log"))
        self.logs[name] = helper.log_path
        self.helpers.append(helper)
        helper.answer("start", timeout)
        return helper

    def stop_helpers(self):
        for helper in reversed(self.helpers):
            helper.stop()
        self.helpers = []

    def _spawn(self, argv, log_name, env):
        with self._open_log(log_name) as log:
            proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                    preexec_fn=processes.die_with_parent)
        self.procs.append(proc)
        return proc

    def _spawn_session(self, argv, log_name, env):
        """Starts `argv` in a process group of its own, which `stop` ends whole."""
        with self._open_log(log_name) as log:
            self.session = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                            preexec_fn=_own_group_dying_with_parent)
        return self.session

    def log(self, name):
        try:
            with open(self.logs[name], errors="replace") as f:
                return f.read()
        except (KeyError, OSError):
            return ""

    def _alive(self, proc, what):
        """Raises, with the end of its log, if `proc` (started as `what`) has ended."""
        if proc.poll() is not None:
            raise DesktopError(f"{what} ended early ({proc.returncode}):\n{self.log(what)[-3000:]}")

    def base_env(self):
        return {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "LANG": "C.UTF-8",
        }

    def client_env(self, extra=None):
        """The environment of a client of this compositor (and of nothing else)."""
        env = self.base_env()
        env["WAYLAND_DISPLAY"] = self.socket
        env["HOME"] = os.path.join(self.tmp, "client-home")
        os.makedirs(env["HOME"], exist_ok=True)
        env.update(extra or {})
        return {k: v for k, v in env.items() if v is not None}

    def _wait_socket(self, proc, what, timeout=60):
        path = os.path.join(self.runtime, self.socket)

        def ready():
            self._alive(proc, what)
            return os.path.exists(path)
        wait_until(ready, timeout=timeout, what=f"{what}'s socket {path}",
                   seen=lambda: f"the runtime folder holding {sorted(os.listdir(self.runtime))}")

    def stop(self):
        self.stop_helpers()
        if self.session is not None:
            stop_group(self.session)
            self.session = None
        for proc in reversed(self.procs):
            stop_process(proc)
        self.procs = []
        if self.tmp and not os.environ.get("VORLIX_KEEP_DESKTOP"):
            shutil.rmtree(self.tmp, ignore_errors=True)
        processes.forget(self)

    def run(self, argv, check=True, timeout=30, extra_env=None):
        return subprocess.run(argv, env=self.client_env(extra_env), capture_output=True, text=True,
                              timeout=timeout, check=check)

    def start_program(self, argv, extra_env=None, name="program"):
        return Program(argv, self.client_env(extra_env), self.tmp, name=name)

    def screenshot(self):
        raise NotImplementedError

    def wait_still(self, settle=0.5, timeout=30, take=None):
        """A picture of the screen, as `take` (the screenshot by default) gives it, once two
        pictures `settle` seconds apart are the same."""
        take = take or self.screenshot
        last = [take()]
        changes = [0]

        def still():
            time.sleep(settle)
            now = take()
            same = now.tobytes() == last[0].tobytes()
            last[0] = now
            changes[0] += not same
            return now if same else None
        return wait_until(still, timeout=timeout, what="the screen to settle",
                          seen=lambda: f"a screen that changed {changes[0]} times, {settle:g}s apart")
