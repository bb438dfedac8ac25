"""A whole run writes no file and leaves no process behind, with or without
a session bus and a runtime folder, and prints nothing."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from vorlix_e2e import (ABOUT_POINTS, DISCLAIMER_TITLE, VORLIX, DesktopTestCase, VorlixRun,
                        wait_until)

# (label, variables taken out of the session's environment, start a session bus?)
SESSIONS = [
    ("no session bus", ("DBUS_SESSION_BUS_ADDRESS",), False),
    ("no session bus and no runtime folder", ("DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"), False),
    ("a session bus", (), True),
]

# System calls that change the file system, when they succeed.
CHANGES = re.compile(r"\b(mkdir|mkdirat|unlink|unlinkat|rmdir|rename|renameat2?|link|linkat|"
                     r"symlink|symlinkat|chmod|fchmodat|truncate|mknod|mknodat)\(")
OPENS_FOR_WRITING = re.compile(r"\bopen(at)?\(.*(O_WRONLY|O_RDWR|O_CREAT)")
# Devices a program may open for writing without leaving anything behind.
HARMLESS = ("/dev/null", "/dev/tty", "/dev/dri/")
NEW_PROCESS = re.compile(r"\b(clone3?|fork|vfork)\((?!.*CLONE_THREAD).*\) = (\d+)")


class NoTraces(DesktopTestCase):

    def start_bus(self):
        folder = tempfile.mkdtemp(prefix="vorlix-bus-")
        address = f"unix:path={folder}/bus"
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--address", address],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (bus.terminate(), bus.wait(5)))
        wait_until(lambda: os.path.exists(f"{folder}/bus"), timeout=10, what="the session bus")
        return address, f"{folder}/bus"

    def run_traced(self, unset, env):
        log = os.path.join(self.d.tmp, f"strace-{len(unset)}-{len(env)}.log")
        env = {k: v for k, v in self.d.program_env(extra=env).items() if k not in unset}
        # The environment is given whole, so that the variables this case lacks stay out.
        argv = ["strace", "-f", "-qq", "-o", log, "-e", "trace=file,process,connect", VORLIX]
        proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        run = _Driver(self.d)
        run.flip_window()
        run.dismiss_flip()
        # The disclaimer box, opened and closed, then the about box closed.
        run.click_client(run.about_window(), ABOUT_POINTS["disclaimer"])
        run.wait_window(DISCLAIMER_TITLE)
        self.d.key("Escape")
        wait_until(lambda: not run.visible(DISCLAIMER_TITLE), timeout=10, what="the disclaimer to close")
        self.d.key("Escape")
        # strace ends only when every process it follows has ended.
        out, err = proc.communicate(timeout=30)
        with open(log, errors="replace") as f:
            return proc.returncode, err.decode(errors="replace"), f.read()

    def assertNoTraces(self, trace, status, stderr):
        self.assertEqual(status, 0, stderr)
        self.assertEqual(stderr, "", "the run printed something")
        changed = []
        for line in trace.splitlines():
            failed = re.search(r"\)\s+= -1 [A-Z]", line)
            if failed:
                continue
            if CHANGES.search(line) or (OPENS_FOR_WRITING.search(line)
                                        and not any(f'"{h}' in line for h in HARMLESS)):
                changed.append(line)
        self.assertEqual(changed, [], "the run changed the file system")
        programs = re.findall(r'execve\("([^"]+)"', trace)
        self.assertEqual(programs, [VORLIX], "the run started other programs")
        for pid in (int(m.group(2)) for m in map(NEW_PROCESS.search, trace.splitlines()) if m):
            with self.assertRaises(ProcessLookupError, msg=f"process {pid} outlived the run"):
                os.kill(pid, 0)

    def test_a_whole_run_leaves_nothing_behind(self):
        for label, unset, with_bus in SESSIONS:
            with self.subTest(label):
                extra = {}
                if with_bus:
                    extra["DBUS_SESSION_BUS_ADDRESS"], socket = self.start_bus()
                status, stderr, trace = self.run_traced(unset, extra)
                self.assertNoTraces(trace, status, stderr)
                if with_bus:
                    self.assertIn(socket, trace, "a session bus that exists is not used")


class _Driver(VorlixRun):
    """Drives a program that someone else started."""

    def __init__(self, d):
        self.d = d
        self.stand_in = None
        self.prog = _Running()


class _Running:
    running = True
    returncode = None

    def stderr(self):
        return ""


if __name__ == "__main__":
    unittest.main(verbosity=2)
