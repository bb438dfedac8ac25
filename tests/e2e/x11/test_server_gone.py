"""When the X server goes away under the program, at whatever moment, or drops
the program's connection, the program ends with status 1 and one line of its
own: no core file, and none of Qt's or Xlib's words beside it."""

import os
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from vorlix_e2e import (ABOUT_POINTS, ABOUT_TITLE, DISCLAIMER_TITLE, FLIP_TITLE,
                        PROGRAM_CLASS, VORLIX, desktop, require_program, wait_until)

LOST = "vorlix: lost the connection to the display\n"

# Moments after the start at which the server is killed while the program is still
# starting: before it connects, while Qt connects and sets up its screens, while the
# forms are made. Which of these each delay hits depends on the machine, so only the
# outcome is checked, whatever the moment was.
START_DELAYS = (0.0, 0.03, 0.06, 0.1, 0.15, 0.2, 0.3, 0.45)

# (stage, the window that shows it)
STAGES = (("flip", FLIP_TITLE), ("about box", ABOUT_TITLE), ("disclaimer", DISCLAIMER_TITLE))


def allow_core_files():
    # Runs in the child before exec: a crash would leave its core file in the working
    # folder (where the system's pattern puts one there at all; the exit status tells
    # of a crash anyway).
    resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    desktop._die_with_parent()


class RefusingRelay:
    """A display of its own that passes the program's connections on to a real server and,
    once told to, takes nothing more from the program while the server's words still come
    through: the program's next write then finds the far end of its connection shut, as
    when the server has just gone, and nothing it reads tells it so first."""

    def __init__(self, display):
        self.target = f"/tmp/.X11-unix/X{display.lstrip(':')}"
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.display = None
        # Xlib looks for a local display's abstract socket first; a name bound here is
        # nobody else's.
        for n in range(600, 1000):
            if os.path.exists(f"/tmp/.X11-unix/X{n}"):
                continue
            try:
                self.listener.bind(f"\0/tmp/.X11-unix/X{n}")
            except OSError:
                continue
            self.display = f":{n}"
            break
        if self.display is None:
            raise RuntimeError("no display number was free for the relay")
        self.listener.listen(16)
        self.clients, self.servers = [], []
        self.refusing = False
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.connect(self.target)
            self.clients.append(client)
            self.servers.append(server)
            threading.Thread(target=self._pump, args=(client, server), daemon=True).start()
            threading.Thread(target=self._pump, args=(server, client), daemon=True).start()

    def _pump(self, source, sink):
        while True:
            try:
                data = source.recv(65536)
            except OSError:
                data = b""
            if not data:
                # Refused, the program's requests stop here; the server is not told.
                if not self.refusing:
                    try:
                        sink.shutdown(socket.SHUT_WR)
                    except OSError:
                        pass
                return
            try:
                sink.sendall(data)
            except OSError:
                return

    def refuse(self):
        self.refusing = True
        for client in self.clients:
            client.shutdown(socket.SHUT_RD)

    def hang_up(self):
        """Close the program's connections, as a server that has gone does at last."""
        for client in self.clients:
            try:
                client.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def close(self):
        self.listener.close()
        for end in self.clients + self.servers:
            end.close()


class ServerGone(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        require_program()

    def start_program(self, d, display=None):
        """The program on `d` (through `display` if given), in an empty working folder of
        its own."""
        folder = tempfile.mkdtemp(prefix="vorlix-gone-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        err = open(os.path.join(folder, ".stderr"), "w+b")
        self.addCleanup(err.close)
        # Qt passes its shared-memory pictures as file descriptors, which no relay of bytes
        # passes on; through one it draws into requests of its own instead.
        env = d.program_env(extra={"DISPLAY": display, "QT_XCB_NO_MITSHM": "1"} if display else None)
        prog = subprocess.Popen([VORLIX], env=env, cwd=folder, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=err, preexec_fn=allow_core_files)
        self.addCleanup(lambda: prog.poll() is None and prog.kill())
        return prog, folder, err

    def viewable(self, d, title):
        for wid in d.find_windows(name=f"^{title}$"):
            if d.strings(wid, "WM_CLASS") == PROGRAM_CLASS and d.is_viewable(wid):
                return wid
        return None

    def reach(self, d, prog, err, stage):
        """Drive the program to `stage`; return that stage's window."""
        def shown(title):
            if prog.poll() is not None:
                err.seek(0)
                raise AssertionError(f"vorlix ended ({prog.returncode}) before the {title!r} "
                                     f"window showed: {err.read()!r}")
            return self.viewable(d, title)
        wid = wait_until(lambda: shown(FLIP_TITLE), timeout=60, what="the flip screen")
        if stage == "flip":
            return wid
        # The panel hidden is the sign that the flip is fully in place.
        wait_until(lambda: not any(d.dock_states().values()), timeout=30,
                   what="the panel to be hidden")
        d.click(*d.primary_monitor().centre)
        about = wait_until(lambda: shown(ABOUT_TITLE), timeout=30, what="the about box")
        if stage == "about box":
            return about
        # The box is clicked once it has held its place, centred.
        places = []

        def placed():
            info = d.window_info(about)
            places.append((info.x, info.y))
            return info if places[-3:] == [places[-1]] * 3 else None
        info = wait_until(placed, timeout=30, interval=0.1, what="the about box to hold its place")
        d.click(info.x + ABOUT_POINTS["disclaimer"][0], info.y + ABOUT_POINTS["disclaimer"][1])
        return wait_until(lambda: shown(DISCLAIMER_TITLE), timeout=30, what="the disclaimer")

    def assertEndedWithItsOwnLine(self, prog, folder, err, lines=(LOST,), or_cleanly=False):
        """With `or_cleanly`, a run that ended with 0 and said nothing passes too."""
        try:
            status = prog.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.fail("vorlix still runs 60 s after its display went")
        err.seek(0)
        text = err.read().decode("latin-1")
        if not (or_cleanly and (status, text) == (0, "")):
            self.assertEqual(status, 1, f"exit status {status}; stderr {text!r}")
            self.assertIn(text, lines, "stderr is not the program's one line")
        leftovers = [f for f in os.listdir(folder) if f != ".stderr"]
        self.assertEqual(leftovers, [], "the program left files in its working folder")

    def fresh_desktop(self):
        d = desktop.Desktop.xvfb(width=800, height=600)
        d.start()
        self.addCleanup(d.stop)
        return d

    def test_a_server_killed_during_the_start(self):
        for i, delay in enumerate(START_DELAYS):
            how = (signal.SIGKILL, signal.SIGTERM)[i % 2]
            with self.subTest(delay=delay, signal=how.name):
                d = self.fresh_desktop()
                prog, folder, err = self.start_program(d)
                time.sleep(delay)  # only a moment to aim at; nothing is concluded from it
                d.server.send_signal(how)
                # Before it connects the program cannot know the server was ever there.
                self.assertEndedWithItsOwnLine(
                    prog, folder, err,
                    lines=(LOST, f"vorlix: cannot open display {d.display}\n"))
                d.stop()

    def test_a_server_killed_at_each_stage(self):
        for stage, _ in STAGES:
            for how in (signal.SIGTERM, signal.SIGKILL):
                with self.subTest(stage=stage, signal=how.name):
                    d = self.fresh_desktop()
                    prog, folder, err = self.start_program(d)
                    self.reach(d, prog, err, stage)
                    d.server.send_signal(how)
                    self.assertEndedWithItsOwnLine(prog, folder, err)
                    d.stop()

    def test_a_write_to_a_server_that_has_gone_at_each_stage(self):
        # The moment the server goes may fall between the program's look at its connection
        # and its next write. That write must fail, not end the process by SIGPIPE: the
        # server is made to take no more of the program's requests, and the program is then
        # given something to answer (the flip clicked, a box asked to close).
        for stage, _ in STAGES:
            with self.subTest(stage=stage):
                d = self.fresh_desktop()
                relay = RefusingRelay(d.display)
                self.addCleanup(relay.close)
                prog, folder, err = self.start_program(d, display=relay.display)
                wid = self.reach(d, prog, err, stage)
                relay.refuse()
                if stage == "flip":
                    d.click(*d.primary_monitor().centre)
                else:
                    d.wm_close(wid)
                # A moment for the answer to be written, to aim at; then the connections
                # close, as they would after it.
                time.sleep(2)
                # A close that needs no answer from the server may be carried out whole
                # before the hang-up: the program then ended as it always does, with 0.
                ended_first = prog.poll() is not None
                relay.hang_up()
                self.assertEndedWithItsOwnLine(prog, folder, err, or_cleanly=ended_first)
                d.stop()

    def test_xkill_on_each_window(self):
        # The server stays; it has dropped only the connection that owns the window, and
        # gives the panel back through the program's save-set when the program ends.
        d = self.fresh_desktop()
        for stage, _ in STAGES:
            with self.subTest(stage=stage):
                prog, folder, err = self.start_program(d)
                wid = self.reach(d, prog, err, stage)
                d.run(["xkill", "-id", str(wid)], check=True)
                self.assertEndedWithItsOwnLine(prog, folder, err)
                wait_until(lambda: all(d.dock_states().values()), timeout=30,
                           what="the panel to be mapped again")


if __name__ == "__main__":
    unittest.main(verbosity=2)
