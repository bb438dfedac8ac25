"""What the tests ask of a running GNOME Shell on its session bus: pictures and input.

Run with the system's own Python (it needs PyGObject), as the shell's own user, for the
whole life of the desktop. It reads one request a line on its standard input, as a JSON
list, and answers each with one line of JSON, {"ok": answer} or {"error": why}:

    ["screenshot", PATH]     a picture of the whole stage, without the pointer
    ["key", KEYSYM]          presses and releases one key (an X keysym number)
    ["click", X, Y]          a left click at (X, Y) of the stage
    ["primary", CONNECTOR]   makes that monitor the primary one, as Settings does
    ["monitors"]             the monitors' places and sizes

It answers a key or a click once the shell has handled the last of its events. Its first
line, once it is ready, is {"ok": "ready"}.

Pictures go through the shell's own screenshot service, which answers only a few known
callers: this script takes the name of one of them (GNOME's screenshot tool) first. Input
goes through one session of Mutter's remote desktop service, held for the whole run: its
virtual keyboard and pointer then stay on the seat, and every client that starts later
finds them there.
"""

import json
import sys
import time

from gi.repository import Gio, GLib

REMOTE = "org.gnome.Mutter.RemoteDesktop"
IDLE = "org.gnome.Mutter.IdleMonitor"
BTN_LEFT = 0x110
SHIFT = 0xffe1
# How long the shell may take to handle an event on a loaded machine.
HANDLED_WITHIN = 30.0


def call(bus, name, path, iface, method, signature=None, args=None, timeout=30000):
    params = GLib.Variant(signature, args) if signature else None
    return bus.call_sync(name, path, iface, method, params, None, Gio.DBusCallFlags.NONE, timeout, None)


class Input:
    """One remote desktop session: a virtual keyboard and pointer on the shell's seat."""

    def __init__(self, bus):
        self.bus = bus
        self.session, = call(bus, REMOTE, "/org/gnome/Mutter/RemoteDesktop", REMOTE, "CreateSession")
        self.iface = REMOTE + ".Session"
        call(bus, REMOTE, self.session, self.iface, "Start")
        # The session's virtual devices give the seat a keyboard and a pointer with their first
        # events, and clients bind them only when told of them: what is sent before that reaches
        # no window. A lone Shift and a move by nothing put them there, before any test program
        # starts.
        self.send("NotifyPointerMotionRelative", "(dd)", (0.0, 0.0))
        self.send("NotifyKeyboardKeysym", "(ub)", (SHIFT, True))
        self.send("NotifyKeyboardKeysym", "(ub)", (SHIFT, False), last=True)

    def stop(self):
        call(self.bus, REMOTE, self.session, self.iface, "Stop")

    def idle_ms(self):
        ms, = call(self.bus, IDLE, "/org/gnome/Mutter/IdleMonitor/Core", IDLE, "GetIdletime")
        return ms

    def send(self, method, signature, args, last=False):
        """Sends one event; with `last`, returns once the shell has handled it.

        Mutter counts the user's idle time from the last input event it handled, so once
        that time is shorter than the time since the event was sent, the event (and every
        event sent before it, which the shell handles in order) has been handled."""
        sent = time.monotonic()
        call(self.bus, REMOTE, self.session, self.iface, method, signature, args)
        if not last:
            return
        deadline = sent + HANDLED_WITHIN
        while True:
            idle = self.idle_ms()
            since = (time.monotonic() - sent) * 1000
            if idle < since:
                return
            if time.monotonic() > deadline:
                raise TimeoutError(f"the shell did not handle {method}{args} within {HANDLED_WITHIN:g}s:"
                                   f" idle for {idle} ms, sent {since:.0f} ms ago")
            time.sleep(0.01)

    def key(self, keysym):
        self.send("NotifyKeyboardKeysym", "(ub)", (keysym, True), last=True)
        self.send("NotifyKeyboardKeysym", "(ub)", (keysym, False), last=True)

    def move(self, dx, dy, longest=100.0):
        """A relative move, in steps of at most `longest` pixels; returns once it is handled."""
        count = int(max(abs(dx), abs(dy)) // longest) + 1
        for n in range(count):
            self.send("NotifyPointerMotionRelative", "(dd)", (dx / count, dy / count), last=n == count - 1)

    def click(self, x, y, leftmost):
        """`leftmost`: the monitor whose left edge is the desktop's, as `monitors` lists it."""
        # Relative motion only, without a screen cast stream. The shell keeps the pointer on
        # the monitor it is on when a move would leave every monitor, so the pointer goes in
        # short moves: left as far as it goes, then down as far as it goes (the bottom-left
        # corner of the leftmost monitor; the top-left one would open the overview), then up
        # and right to the point. The shell picks the window under the pointer as it handles
        # each move, so the button goes once the last move has been handled.
        self.move(-5000.0, 0.0)
        self.move(0.0, 5000.0)
        bottom = leftmost["y"] + leftmost["height"] - 1
        self.move(0.0, float(y - bottom))
        self.move(float(x), 0.0)
        self.send("NotifyPointerButton", "(ib)", (BTN_LEFT, True), last=True)
        self.send("NotifyPointerButton", "(ib)", (BTN_LEFT, False), last=True)


def screenshot(bus, path):
    ok, _ = call(bus, "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
                 "Screenshot", "(bbs)", (False, False, path))
    if not ok:
        raise RuntimeError("the shell took no screenshot")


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


def answer(value):
    sys.stdout.write(json.dumps(value) + "\n")
    sys.stdout.flush()


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
         "(su)", ("org.gnome.Screenshot", 4))
    devices = Input(bus)
    answer({"ok": "ready"})
    try:
        for line in sys.stdin:
            what, *args = json.loads(line)
            try:
                if what == "screenshot":
                    screenshot(bus, args[0])
                    answer({"ok": None})
                elif what == "key":
                    devices.key(int(args[0]))
                    answer({"ok": None})
                elif what == "click":
                    leftmost = min(monitors(bus), key=lambda m: (m["x"], -m["height"]))
                    devices.click(int(args[0]), int(args[1]), leftmost)
                    answer({"ok": None})
                elif what == "monitors":
                    answer({"ok": monitors(bus)})
                elif what == "primary":
                    make_primary(bus, args[0])
                    answer({"ok": None})
                else:
                    answer({"error": f"unknown request {what}"})
            except (GLib.Error, RuntimeError, TimeoutError) as e:
                answer({"error": f"{what}: {e}"})
    finally:
        devices.stop()


if __name__ == "__main__":
    main()
