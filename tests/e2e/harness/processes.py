"""Processes the tests start, and waiting for a state they reach.

Everything a desktop starts dies with the test runner (a parent-death signal, a SIGTERM
handler and an exit hook), so a killed run leaves no X server holding a display.  Waiting
is always for a state: `wait_until` polls until the state is there and, when its limit
runs out, says what never came and what it saw instead.
"""

import atexit
import ctypes
import os
import signal
import subprocess
import tempfile
import time


class DesktopError(RuntimeError):
    """A part of the virtual desktop could not be started or used."""


class DesktopUnavailable(DesktopError):
    """This machine cannot run the kind of desktop that was asked for."""


# ---------------------------------------------------------------------------
# Waiting


def _short(value, limit=300):
    text = repr(value)
    return text if len(text) <= limit else text[:limit] + "..."


def wait_until(predicate, timeout=10.0, interval=0.05, what="the condition", seen=None):
    """Call predicate until it returns something true and return that value.

    Raises TimeoutError once `timeout` seconds have passed, naming `what` and what was
    seen instead: `seen()` if given, otherwise the predicate's last answer, so a hung
    program turns into a readable failure instead of a stuck test.
    """
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            instead = seen() if seen is not None else value
            raise TimeoutError(f"timed out after {timeout:g}s waiting for {what}; "
                               f"saw instead: {_short(instead)}")
        time.sleep(interval)


def holds_for(predicate, duration=1.0, interval=0.05):
    """True if predicate stays true for the whole of `duration` seconds.

    This is the one fixed time the tests wait: it proves that something does not happen.
    """
    deadline = time.monotonic() + duration
    while time.monotonic() < deadline:
        if not predicate():
            return False
        time.sleep(interval)
    return bool(predicate())


# ---------------------------------------------------------------------------
# Lifetime

_PR_SET_PDEATHSIG = 1
_libc = None


def die_with_parent():
    """Runs in the child between fork and exec.  If the test runner is killed (a CTest
    timeout, say) the kernel then stops the X server and friends too, instead of leaving
    them behind holding a display number."""
    global _libc
    try:
        if _libc is None:
            _libc = ctypes.CDLL(None, use_errno=True)
        _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)
    except Exception:
        pass


_live = []
_sigterm_installed = False


def keep_alive_until_exit(thing):
    """Stop `thing` (anything with stop()) if the runner exits or is terminated first."""
    install_sigterm_handler()
    if thing not in _live:
        _live.append(thing)


def forget(thing):
    if thing in _live:
        _live.remove(thing)


def _stop_everything_and_die(signum, frame):
    # A test runner records any exception raised inside a test as an error and carries
    # on, so raising here would not stop the run; instead everything is stopped on the
    # spot and the signal is taken as meant.
    for thing in list(_live):
        try:
            thing.stop()
        except Exception:
            pass
    signal.signal(signum, signal.SIG_DFL)
    os.kill(os.getpid(), signum)


def install_sigterm_handler():
    """A SIGTERM (as CTest sends on timeout) must not leave X servers behind."""
    global _sigterm_installed
    if _sigterm_installed:
        return
    try:
        if signal.getsignal(signal.SIGTERM) in (signal.SIG_DFL, None):
            signal.signal(signal.SIGTERM, _stop_everything_and_die)
        _sigterm_installed = True
    except ValueError:
        # Not the main thread; the parent-death signal still covers us.
        pass


def _stop_at_exit():
    for thing in list(_live):
        thing.stop()


atexit.register(_stop_at_exit)


def stop_process(proc, timeout=5.0):
    """Terminate a Popen politely, then firmly; return its exit status."""
    if proc is None:
        return None
    if proc.poll() is None:
        try:
            proc.terminate()
            proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout=timeout)
        except ProcessLookupError:
            pass
    return proc.returncode


def spawn(argv, log_path, env=None, **kwargs):
    """Start a helper process with its output in `log_path`; it dies with the runner."""
    with open(log_path, "wb") as log:
        return subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, env=env,
                                preexec_fn=die_with_parent, **kwargs)


def log_tail(path, limit=3000):
    try:
        with open(path, errors="replace") as f:
            return f.read()[-limit:]
    except OSError:
        return ""


class Program:
    """A program started on a desktop, with its output kept in files."""

    def __init__(self, argv, env, workdir, name="program"):
        self.argv = list(argv)
        self.env = env
        self._out_path = os.path.join(workdir, f"{name}-{id(self):x}.stdout")
        self._err_path = os.path.join(workdir, f"{name}-{id(self):x}.stderr")
        with open(self._out_path, "wb") as out, open(self._err_path, "wb") as err:
            self.proc = subprocess.Popen(
                self.argv, env=env, stdin=subprocess.DEVNULL, stdout=out,
                stderr=err, preexec_fn=die_with_parent)
        self.pid = self.proc.pid

    @property
    def running(self):
        return self.proc.poll() is None

    @property
    def returncode(self):
        return self.proc.poll()

    def wait(self, timeout=10.0):
        """Wait for the program to end and return its exit status.

        Raises TimeoutError (and leaves it running) if it does not end.
        """
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError(
                f"{self.argv[0]} still running after {timeout:g}s") from None

    def stop(self):
        return stop_process(self.proc)

    def stderr(self):
        with open(self._err_path, "r", errors="replace") as f:
            return f.read()

    def stdout(self):
        with open(self._out_path, "r", errors="replace") as f:
            return f.read()


class StandIn:
    """A recording stand-in for a command looked up on PATH.

    The script appends one record per run to a log and exits 0, so a test can
    see exactly which arguments a program handed to, say, xdg-open.
    """

    def __init__(self, workdir, command="xdg-open"):
        self.dir = tempfile.mkdtemp(prefix="standin-", dir=workdir)
        self.log = os.path.join(self.dir, "calls.log")
        self.command = command
        path = os.path.join(self.dir, command)
        # Arguments are written NUL-separated so spaces and newlines inside
        # one argument cannot be mistaken for argument boundaries.
        script = (
            "#!/bin/sh\n"
            f"log='{self.log}'\n"
            "{ printf 'CALL\\0'; for a in \"$@\"; do printf 'ARG\\0%s\\0' \"$a\"; done;"
            " printf 'END\\0'; } >> \"$log\"\n"
            "exit 0\n")
        with open(path, "w") as f:
            f.write(script)
        os.chmod(path, 0o755)

    def calls(self):
        """Each run so far, as its list of arguments, oldest first."""
        if not os.path.exists(self.log):
            return []
        with open(self.log, "rb") as f:
            parts = f.read().split(b"\0")
        calls, current, i = [], None, 0
        while i < len(parts):
            token = parts[i]
            if token == b"CALL":
                current = []
            elif token == b"ARG" and current is not None and i + 1 < len(parts):
                current.append(parts[i + 1].decode("utf-8", "replace"))
                i += 1
            elif token == b"END" and current is not None:
                calls.append(current)
                current = None
            i += 1
        return calls

    def clear(self):
        if os.path.exists(self.log):
            os.remove(self.log)
