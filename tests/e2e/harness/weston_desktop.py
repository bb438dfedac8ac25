"""A throwaway weston on its headless backend, run as the user nobody: a compositor that gives
programs no way to read the screen and has no layer shell, so programs get ordinary windows
only. Started with --debug, it lets weston-screenshooter take pictures for the tests.

    with weston_desktop.Weston() as d:
        shot = d.screenshot()
"""

import os
import subprocess

from PIL import Image

from compositor import Compositor, DesktopError, as_nobody, wait_until

BACKGROUND = (0x5a, 0x3d, 0x7a)


class Weston(Compositor):
    """weston --backend=headless-backend.so with one output and no panel."""

    socket = "wayland-vorlix"

    def __init__(self, width=1024, height=768):
        super().__init__()
        self.width, self.height = width, height

    def start(self):
        self._check_tools("weston", "weston-screenshooter", "setpriv")
        self._need_root()
        self._make_folders()
        config = os.path.join(self.tmp, "weston.ini")
        with open(config, "w") as f:
            f.write("[core]\nidle-time=0\n[shell]\npanel-position=none\nbackground-color=0xff%02x%02x%02x\n"
                    % BACKGROUND)
        proc = self._spawn(as_nobody(["weston", "--backend=headless-backend.so", f"--width={self.width}",
                                      f"--height={self.height}", f"--socket={self.socket}",
                                      f"--config={config}", "--use-pixman", "--debug"]), "weston",
                           self.base_env())
        self._wait_socket(proc, "weston")
        wait_until(lambda: self._middle() == BACKGROUND, timeout=60, what=f"weston to draw its background {BACKGROUND}",
                   seen=lambda: f"the middle pixel {self._middle()}")

    def _middle(self):
        try:
            return self.screenshot().getpixel((self.width // 2, self.height // 2))
        except (subprocess.CalledProcessError, OSError, IndexError, DesktopError) as e:
            return f"no picture ({e})"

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
