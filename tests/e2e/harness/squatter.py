"""An X client that takes over window ids a client that has gone used.

Run as: squatter.py ID... ; it connects until the server gives it the id
range the ids lie in, creates unmapped windows named "squatter" until every
id is its own, prints "ready" and stays connected until it is stopped.
"""

import signal
import sys

from Xlib import X
import Xlib.display


def main(wanted):
    held, dpy = [], None
    # The server hands out the lowest free client slot; slots freed by
    # short-lived clients come first, so connect until the slot is the one.
    for _ in range(64):
        try:
            d = Xlib.display.Display()
        except Exception:
            break
        info = d.display.info
        if wanted[0] & ~info.resource_id_mask == info.resource_id_base:
            dpy = d
            break
        held.append(d)
    for d in held:
        d.close()
    if dpy is None:
        print("no slot", flush=True)
        return 1
    root = dpy.screen().root
    window = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    window.set_wm_name("squatter")
    while window.id < max(wanted):
        window = root.create_window(0, 0, 10, 10, 0, X.CopyFromParent)
        window.set_wm_name("squatter")
    dpy.sync()
    print("ready", flush=True)
    signal.sigwait({signal.SIGTERM, signal.SIGINT})
    return 0


if __name__ == "__main__":
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})
    sys.exit(main([int(a, 0) for a in sys.argv[1:]]))
