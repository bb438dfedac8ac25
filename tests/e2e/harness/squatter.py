"""An X client that takes over window ids a client that has gone used.

Run as: squatter.py ID... ; it connects until the server gives it the id
range the ids lie in, creates unmapped windows named "squatter" until every
id is its own, prints "ready" and stays connected until it is stopped.
"""

import ctypes
import signal
import sys

# Xvfb gives each client 2**21 ids; the bits above name the client.
ID_MASK = 0x1FFFFF


def main(wanted):
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
        [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
    x.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    base = wanted[0] & ~ID_MASK
    # The server hands out the lowest free client slot; slots freed by
    # short-lived clients come first, so connect until the slot is the one.
    held, dpy = [], None
    for _ in range(64):
        d = x.XOpenDisplay(None)
        if not d:
            break
        first = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)
        if first & ~ID_MASK == base:
            dpy = d
            break
        held.append(d)
    for d in held:
        x.XCloseDisplay(d)
    if dpy is None:
        print("no slot", flush=True)
        return 1
    root = x.XDefaultRootWindow(dpy)
    window = first
    x.XStoreName(dpy, window, b"squatter")
    while window < max(wanted):
        window = x.XCreateSimpleWindow(dpy, root, 0, 0, 10, 10, 0, 0, 0)
        x.XStoreName(dpy, window, b"squatter")
    x.XSync(dpy, 0)
    print("ready", flush=True)
    signal.sigwait({signal.SIGTERM, signal.SIGINT})
    return 0


if __name__ == "__main__":
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})
    sys.exit(main([int(a, 0) for a in sys.argv[1:]]))
