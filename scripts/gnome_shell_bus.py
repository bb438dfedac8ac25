"""What the tests ask of a running GNOME Shell on its session bus: pictures and input.

Run with the system's own Python (it needs PyGObject), as the shell's own user:

    gnome_shell_bus.py screenshot PATH     a picture of the whole stage, without the pointer
    gnome_shell_bus.py key KEYSYM          presses and releases one key (an X keysym number)
    gnome_shell_bus.py click X Y           a left click at (X, Y) of the stage

Pictures go through the shell's own screenshot service, which answers only a few known
callers: this script takes the name of one of them (GNOME's screenshot tool) first. Input
goes through Mutter's remote desktop service, one short session per action.
"""

import sys
import time

from gi.repository import Gio, GLib

REMOTE = "org.gnome.Mutter.RemoteDesktop"
BTN_LEFT = 0x110
SHIFT = 0xffe1


def call(bus, name, path, iface, method, signature=None, args=None, timeout=30000):
    params = GLib.Variant(signature, args) if signature else None
    return bus.call_sync(name, path, iface, method, params, None, Gio.DBusCallFlags.NONE, timeout, None)


def screenshot(bus, path):
    call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
         "(su)", ("org.gnome.Screenshot", 4))
    ok, _ = call(bus, "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
                 "Screenshot", "(bbs)", (False, False, path))
    if not ok:
        sys.exit("the shell took no screenshot")


def remote(bus, act):
    session, = call(bus, REMOTE, "/org/gnome/Mutter/RemoteDesktop", REMOTE, "CreateSession")
    iface = REMOTE + ".Session"
    call(bus, REMOTE, session, iface, "Start")
    send = lambda method, signature, args: call(bus, REMOTE, session, iface, method, signature, args)
    try:
        # The session's virtual devices come with their first event, and give the seat a
        # keyboard and a pointer, which clients bind only when told of them: what is sent
        # before that reaches no window. A lone Shift and a move by nothing wake them.
        send("NotifyKeyboardKeysym", "(ub)", (SHIFT, True))
        send("NotifyKeyboardKeysym", "(ub)", (SHIFT, False))
        send("NotifyPointerMotionRelative", "(dd)", (0.0, 0.0))
        time.sleep(1.0)
        act(send)
        # The events reach the stage in their own time; the session must outlive them.
        time.sleep(0.3)
    finally:
        call(bus, REMOTE, session, iface, "Stop")


def key(keysym):
    def act(send):
        send("NotifyKeyboardKeysym", "(ub)", (keysym, True))
        send("NotifyKeyboardKeysym", "(ub)", (keysym, False))
    return act


def click(x, y):
    def act(send):
        # Relative motion only, without a screen cast stream: first into the top-left corner,
        # where the pointer stops, then to the point.
        send("NotifyPointerMotionRelative", "(dd)", (-100000.0, -100000.0))
        time.sleep(0.1)
        send("NotifyPointerMotionRelative", "(dd)", (float(x), float(y)))
        time.sleep(0.1)
        send("NotifyPointerButton", "(ib)", (BTN_LEFT, True))
        send("NotifyPointerButton", "(ib)", (BTN_LEFT, False))
    return act


def main(argv):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    what = argv[1]
    if what == "screenshot":
        screenshot(bus, argv[2])
    elif what == "key":
        remote(bus, key(int(argv[2], 0)))
    elif what == "click":
        remote(bus, click(int(argv[2]), int(argv[3])))
    else:
        sys.exit(f"unknown action {what}")


if __name__ == "__main__":
    main(sys.argv)
