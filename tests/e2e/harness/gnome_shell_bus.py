"""What the tests ask of a running GNOME Shell on its session bus: pictures and input.

Run with the system's own Python (it needs PyGObject), as the shell's own user:

    gnome_shell_bus.py screenshot PATH     a picture of the whole stage, without the pointer
    gnome_shell_bus.py key KEYSYM          presses and releases one key (an X keysym number)
    gnome_shell_bus.py click X Y           a left click at (X, Y) of the stage
    gnome_shell_bus.py primary CONNECTOR   makes that monitor the primary one, as Settings does
    gnome_shell_bus.py monitors            the monitors' places and sizes, as JSON

Pictures go through the shell's own screenshot service, which answers only a few known
callers: this script takes the name of one of them (GNOME's screenshot tool) first. Input
goes through Mutter's remote desktop service, one short session per action.
"""

import json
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


def steps(distance, longest=100.0):
    """`distance` in moves of at most `longest` pixels."""
    count = int(abs(distance) // longest) + 1
    return [distance / count] * count


def click(x, y, leftmost):
    """`leftmost`: the monitor whose left edge is the desktop's, as `monitors` lists it."""
    def act(send):
        # Relative motion only, without a screen cast stream. The shell keeps the pointer on
        # the monitor it is on when a move would leave every monitor, so the pointer goes in
        # short moves: left as far as it goes, then down as far as it goes (the bottom-left
        # corner of the leftmost monitor; the top-left one would open the overview), then up
        # and right to the point.
        for dx in steps(-5000.0):
            send("NotifyPointerMotionRelative", "(dd)", (dx, 0.0))
        for dy in steps(5000.0):
            send("NotifyPointerMotionRelative", "(dd)", (0.0, dy))
        time.sleep(0.2)
        bottom = leftmost["y"] + leftmost["height"] - 1
        for dy in steps(float(y - bottom)):
            send("NotifyPointerMotionRelative", "(dd)", (0.0, dy))
        for dx in steps(float(x)):
            send("NotifyPointerMotionRelative", "(dd)", (dx, 0.0))
        # The shell picks the window under the pointer in its own time: the button waits.
        time.sleep(0.5)
        send("NotifyPointerButton", "(ib)", (BTN_LEFT, True))
        time.sleep(0.05)
        send("NotifyPointerButton", "(ib)", (BTN_LEFT, False))
        time.sleep(0.5)
    return act


def monitors(bus):
    config = "org.gnome.Mutter.DisplayConfig"
    _, monitors, logical, _ = call(bus, config, "/org/gnome/Mutter/DisplayConfig", config, "GetCurrentState")
    sizes = {}
    for (name, _vendor, _product, _serial), monitor_modes, _props in monitors:
        for mode in monitor_modes:
            if mode[6].get("is-current"):
                sizes[name] = (mode[1], mode[2])
    found = []
    for x, y, _scale, _transform, primary, members, _props in logical:
        for name, *_ in members:
            found.append({"connector": name, "x": x, "y": y, "width": sizes[name][0], "height": sizes[name][1],
                          "primary": primary})
    return found


def make_primary(bus, connector):
    config = "org.gnome.Mutter.DisplayConfig"
    path = "/org/gnome/Mutter/DisplayConfig"
    serial, monitors, logical, _ = call(bus, config, path, config, "GetCurrentState")
    modes = {}
    for (name, _vendor, _product, _serial), monitor_modes, _props in monitors:
        for mode in monitor_modes:
            if mode[6].get("is-current"):
                modes[name] = mode[0]
    layout = []
    for x, y, scale, transform, _primary, members, _props in logical:
        names = [m[0] for m in members]
        layout.append((x, y, scale, transform, connector in names, [(n, modes[n], {}) for n in names]))
    # Method 1: for this session only, not written to the user's monitors.xml.
    call(bus, config, path, config, "ApplyMonitorsConfig", "(uua(iiduba(ssa{sv}))a{sv})", (serial, 1, layout, {}))


def main(argv):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    what = argv[1]
    if what == "screenshot":
        screenshot(bus, argv[2])
    elif what == "key":
        remote(bus, key(int(argv[2], 0)))
    elif what == "monitors":
        print(json.dumps(monitors(bus)))
    elif what == "primary":
        make_primary(bus, argv[2])
    elif what == "click":
        leftmost = min(monitors(bus), key=lambda m: (m["x"], -m["height"]))
        remote(bus, click(int(argv[2]), int(argv[3]), leftmost))
    else:
        sys.exit(f"unknown action {what}")


if __name__ == "__main__":
    main(sys.argv)
