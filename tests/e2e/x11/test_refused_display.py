"""When the X server turns the program away, or never answers, or the authority
file is no file, the program says why in one line of its own, with nothing of
libxcb's or Qt's beside it."""

import os
import socket
import subprocess
import sys
import tempfile
import unittest

sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "harness")]

from vorlix_e2e import VORLIX, desktop, require_program

COOKIE = "00112233445566778899aabbccddeeff"
WRONG = "ffeeddccbbaa99887766554433221100"


class RefusedDisplay(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        require_program()
        cls.folder = tempfile.mkdtemp(prefix="vorlix-auth-")
        server = os.path.join(cls.folder, "server")
        good = os.path.join(cls.folder, "good")
        cls.wrong = os.path.join(cls.folder, "wrong")
        # The server takes every cookie its file holds, whatever display the entry names;
        # the clients look theirs up by the number the server then took.
        subprocess.run(["xauth", "-q", "-f", server, "add", ":0", ".", COOKIE], check=True,
                       capture_output=True)
        cls.d = desktop.Desktop.xvfb(width=320, height=240, window_manager=False, panel=False,
                                     server_args=("-auth", server))
        cls.d.start()
        cls.addClassCleanup(cls.d.stop)
        cls.name = cls.d.display
        for path, cookie in ((good, COOKIE), (cls.wrong, WRONG)):
            subprocess.run(["xauth", "-q", "-f", path, "add", cls.name, ".", cookie], check=True,
                           capture_output=True)
        # Only the checks of this file's tools need the good cookie.
        cls.saved = os.environ.get("XAUTHORITY")
        os.environ["XAUTHORITY"] = good
        cls.silent = cls.silent_display()
        cls.fifo = os.path.join(cls.folder, "fifo")
        os.mkfifo(cls.fifo)

    @classmethod
    def silent_display(cls):
        """A display whose socket takes every connection and never says a word: the
        listening socket's backlog accepts them, and nothing ever reads or writes."""
        for number in desktop.free_display_numbers():
            lock = f"/tmp/.X{number}-lock"
            try:
                # Held as a server holds it, so that no server started meanwhile takes it.
                fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
            except FileExistsError:
                continue
            os.write(fd, f"{os.getpid():10d}\n".encode())
            os.close(fd)
            cls.addClassCleanup(os.remove, lock)
            path = f"/tmp/.X11-unix/X{number}"
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            cls.addClassCleanup(listener.close)
            listener.bind(path)
            cls.addClassCleanup(os.remove, path)
            listener.listen(16)
            return f":{number}"
        raise unittest.SkipTest("no free display number for a silent socket")

    @classmethod
    def tearDownClass(cls):
        if cls.saved is None:
            os.environ.pop("XAUTHORITY", None)
        else:
            os.environ["XAUTHORITY"] = cls.saved

    def run_with(self, display, authority):
        env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(DISPLAY=display, XAUTHORITY=authority)
        return subprocess.run([VORLIX], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=30)

    def test_one_line_of_its_own_naming_the_reason(self):
        cases = [
            ("wrong cookie", self.name, self.wrong, "refused the connection"),
            ("no authority file", self.name, os.path.join(self.folder, "none"),
             "refused the connection"),
            ("control characters in DISPLAY", self.name + "\n\x1b[31mred", self.wrong,
             "\\n\\x1b[31mred"),
            # Each of these would keep the program waiting for ever, before it has
            # touched the desktop, if nothing stopped it.
            ("a server that never answers", self.silent, self.wrong, "does not answer"),
            ("a device as the authority file", self.name, "/dev/zero", "is not a plain file"),
            ("a pipe as the authority file", self.name, self.fifo, "is not a plain file"),
        ]
        for label, display, authority, reason in cases:
            with self.subTest(label):
                r = self.run_with(display, authority)
                self.assertGreater(r.returncode, 0, r.stderr)
                err = r.stderr.decode("latin-1")
                lines = err.split("\n")
                self.assertEqual(len(lines), 2, f"stderr was {err!r}")
                self.assertEqual(lines[1], "", f"stderr was {err!r}")
                line = lines[0]
                self.assertTrue(line.startswith("vorlix: "), line)
                self.assertTrue(line.isprintable() and line.isascii(), repr(line))
                self.assertIn(reason, line)


if __name__ == "__main__":
    unittest.main(verbosity=2)
