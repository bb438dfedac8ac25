"""What an X server says about its windows, read with python3-xlib.

One connection per desktop answers every question the tests ask of the server: a
window's properties, geometry, map state and place in the tree, the monitors, the owner
of a selection, the pointer's picture.  A window that has gone answers as if it had no
properties and no geometry, as a person would find it.
"""

import os
import re
import struct
from dataclasses import dataclass

import pictures  # noqa: F401  (restarts under a Python with python3-xlib where needed)
from PIL import Image
from Xlib import X, Xatom, error as xerror
import Xlib.display
import Xlib.protocol.display
import Xlib.protocol.event

from processes import DesktopError

# python3-xlib keeps the table of event numbers in its class, shared by every connection of
# the process, and fills it with each server's extension event numbers; two servers whose
# extensions differ (one without RandR, say) then clash.  Each connection gets its own.
_protocol_init = Xlib.protocol.display.Display.__init__


def _own_event_table(self, *args, **kwargs):
    self.event_classes = Xlib.protocol.event.event_class.copy()
    _protocol_init(self, *args, **kwargs)


Xlib.protocol.display.Display.__init__ = _own_event_table


class _Area:
    """What monitors and windows share: a rectangle on the root window."""

    @property
    def box(self):
        """The area as a PIL crop box (left, top, right, bottom)."""
        return (self.x, self.y, self.x + self.width, self.y + self.height)

    @property
    def centre(self):
        return (self.x + self.width / 2.0, self.y + self.height / 2.0)


@dataclass
class Monitor(_Area):
    name: str
    x: int
    y: int
    width: int
    height: int
    primary: bool


_MAP_STATES = {X.IsUnmapped: "IsUnMapped", X.IsUnviewable: "IsUnviewable",
               X.IsViewable: "IsViewable"}


@dataclass
class WindowInfo(_Area):
    wid: int
    x: int
    y: int
    width: int
    height: int
    map_state: str
    override_redirect: bool

    @property
    def viewable(self):
        return self.map_state == "IsViewable"


@dataclass
class CursorPicture:
    name: str
    hotspot: tuple
    image: object  # an RGBA PIL image

    def same_as(self, other):
        return (self.hotspot == other.hotspot and self.image.size == other.image.size
                and self.image.tobytes() == other.image.tobytes())


_GONE = (xerror.BadWindow, xerror.BadDrawable, xerror.BadMatch, xerror.BadValue)


class XWindows:
    """Questions to the X server on `display`, over one connection kept open."""

    def __init__(self, display):
        self.display = display
        self._dpy = None

    # -- the connection -------------------------------------------------------------

    @property
    def dpy(self):
        if self._dpy is None:
            try:
                self._dpy = Xlib.display.Display(self.display)
            except (xerror.DisplayError, xerror.ConnectionClosedError) as e:
                raise DesktopError(f"cannot open display {self.display}: {e}") from None
            if self._dpy.has_extension("XFIXES"):
                # The server answers XFixes requests only once the client has said which
                # version it speaks.
                self._dpy.xfixes_query_version()
        return self._dpy

    @property
    def root(self):
        return self.dpy.screen().root

    def close(self):
        if self._dpy is not None:
            try:
                self._dpy.close()
            except Exception:
                pass
            self._dpy = None

    def window(self, wid):
        return self.dpy.create_resource_object("window", int(wid))

    def atom(self, name):
        return self.dpy.intern_atom(name)

    def atom_name(self, atom):
        try:
            return self.dpy.get_atom_name(atom)
        except xerror.BadAtom:
            return str(atom)

    # -- requests to the window manager ----------------------------------------------

    def _ask_window_manager(self, wid, message, *data):
        """Sends the root a client message about `wid`, as pagers and switchers ask the
        window manager for something; the manager, not the server, carries it out."""
        target = self.root if wid == "root" else self.window(wid)
        event = Xlib.protocol.event.ClientMessage(
            window=target, client_type=self.atom(message),
            data=(32, (list(data) + [0] * 5)[:5]))
        self.root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.dpy.flush()

    def show_desktop(self, on):
        """Turns the window manager's "show desktop" on or off, as a panel's button does."""
        self._ask_window_manager("root", "_NET_SHOWING_DESKTOP", 1 if on else 0)

    def ask_to_activate(self, wid):
        """Asks the window manager to bring a window forward and give it the focus, as a
        switcher does: first its own workspace, then the window itself.  Whether it does is
        the window manager's to decide."""
        workspace = self.values(wid, "_NET_WM_DESKTOP")
        if workspace and workspace[0] != 0xFFFFFFFF:
            self._ask_window_manager("root", "_NET_CURRENT_DESKTOP", workspace[0], X.CurrentTime)
        # Source 2: a pager, which the focus-stealing rules of every window manager obey.
        self._ask_window_manager(wid, "_NET_ACTIVE_WINDOW", 2, X.CurrentTime, 0)

    def close_window(self, wid):
        """Asks the window manager to close a window, as its close box does."""
        self._ask_window_manager(wid, "_NET_CLOSE_WINDOW", X.CurrentTime, 2)

    def client_titled(self, title):
        """The managed window whose title holds `title`, or None."""
        for wid in self.window_ids("_NET_CLIENT_LIST"):
            names = self.strings(wid, "_NET_WM_NAME") or self.strings(wid, "WM_NAME")
            if any(title in n for n in names):
                return wid
        return None

    # -- properties -------------------------------------------------------------------

    def _property(self, wid, prop):
        target = self.root if wid == "root" else self.window(wid)
        try:
            return target.get_full_property(self.atom(prop), X.AnyPropertyType)
        except _GONE:
            return None

    def values(self, wid, prop):
        """The numbers of a 32-bit (or 8/16-bit) property, e.g. _NET_FRAME_EXTENTS."""
        p = self._property(wid, prop)
        if p is None or isinstance(p.value, (bytes, str)):
            return []
        return [int(v) for v in p.value]

    def atoms(self, wid, prop):
        """The atom names in an ATOM-list property, e.g. _NET_WM_STATE."""
        p = self._property(wid, prop)
        if p is None or p.property_type != Xatom.ATOM:
            return []
        return [self.atom_name(a) for a in p.value]

    def strings(self, wid, prop):
        """The strings of a text property such as WM_NAME or WM_CLASS."""
        p = self._property(wid, prop)
        if p is None or p.format != 8:
            return []
        raw = p.value if isinstance(p.value, bytes) else p.value.encode("latin-1")
        coding = "latin-1" if p.property_type == Xatom.STRING else "utf-8"
        parts = raw.split(b"\0")
        if parts and parts[-1] == b"":
            parts.pop()
        return [s.decode(coding, "replace") for s in parts]

    def window_ids(self, prop, wid="root"):
        """Window ids in a WINDOW-list property (of the root by default)."""
        p = self._property(wid, prop)
        if p is None or p.property_type != Xatom.WINDOW:
            return []
        return [int(w) for w in p.value]

    def normal_hints(self, wid):
        """WM_NORMAL_HINTS as python3-xlib reads it, or None."""
        try:
            return self.window(wid).get_wm_normal_hints()
        except _GONE:
            return None

    def property_names(self, wid):
        try:
            return [self.atom_name(a) for a in self.window(wid).list_properties()]
        except _GONE:
            return []

    # -- windows ------------------------------------------------------------------------

    def window_info(self, wid):
        """Absolute geometry and map state, or None if the window is gone."""
        try:
            w = self.window(wid)
            geometry = w.get_geometry()
            attrs = w.get_attributes()
            # Measured from the outer corner of the border, as xwininfo measures.
            corner = self.root.translate_coords(w, -geometry.border_width,
                                                -geometry.border_width)
        except _GONE:
            return None
        return WindowInfo(int(wid), corner.x, corner.y, geometry.width, geometry.height,
                          _MAP_STATES.get(attrs.map_state, str(attrs.map_state)),
                          bool(attrs.override_redirect))

    def children(self, wid="root"):
        """The window's children, bottom of the stack first."""
        target = self.root if wid == "root" else self.window(wid)
        try:
            return [c.id for c in target.query_tree().children]
        except _GONE:
            return []

    def descendants(self, wid="root"):
        """Every window below this one, at any depth."""
        found, todo = [], self.children(wid)
        while todo:
            w = todo.pop(0)
            found.append(w)
            todo.extend(self.children(w))
        return found

    def parent(self, wid):
        """The window's parent, None for the root or a window that is gone."""
        try:
            tree = self.window(wid).query_tree()
        except _GONE:
            return None
        if not tree.parent or tree.parent.id == tree.root.id:
            return None
        return tree.parent.id

    def top_level_of(self, wid):
        """The root's child that holds `wid` (its frame), or `wid` itself."""
        for _ in range(10):
            up = self.parent(wid)
            if up is None:
                return wid
            wid = up
        return wid

    def is_ancestor(self, ancestor, wid):
        """True if `wid` lies inside `ancestor` (a frame holds its client)."""
        return wid in self.descendants(ancestor)

    def selection_owner(self, selection):
        """The window that owns the named selection, 0 if none."""
        owner = self.dpy.get_selection_owner(self.atom(selection))
        return owner.id if owner else 0

    def composite_overlay(self):
        """The Composite overlay window's id, 0 without the extension.

        Asked on a connection of its own, which then goes: the server takes the overlay
        back from a client that leaves, so asking leaves nothing mapped.
        """
        try:
            dpy = Xlib.display.Display(self.display)
        except Exception:
            return 0
        try:
            if not dpy.has_extension("Composite"):
                return 0
            return int(dpy.screen().root.composite_get_overlay_window().overlay_window.id)
        finally:
            dpy.close()

    def pixel(self, x, y):
        """The root window's pixel at (x, y) as 0xRRGGBB, None off the screen."""
        try:
            image = self.root.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF)
        except xerror.BadMatch:
            return None
        return int.from_bytes(image.data[:4], "little") & 0xFFFFFF

    # -- monitors -------------------------------------------------------------------

    def monitors(self):
        """The RandR monitors, in the server's order; none on a server without RandR."""
        if not self.dpy.has_extension("RANDR"):
            return []
        reply = self.root.xrandr_get_monitors(is_active=True)
        return [Monitor(self.atom_name(m.name), m.x, m.y, m.width_in_pixels,
                        m.height_in_pixels, bool(m.primary)) for m in reply.monitors]

    # -- the pointer's picture -------------------------------------------------------

    def pointer_cursor(self):
        """The picture the pointer shows right now, as a CursorPicture."""
        self.dpy.sync()
        img = self.dpy.xfixes_get_cursor_image(self.root)
        # Each pixel is premultiplied ARGB in 32 bits.
        data = bytearray()
        for v in img.cursor_image[:img.width * img.height]:
            v &= 0xFFFFFFFF
            data += bytes(((v >> 16) & 255, (v >> 8) & 255, v & 255, v >> 24))
        return CursorPicture("", (img.xhot, img.yhot),
                             Image.frombytes("RGBA", (img.width, img.height), bytes(data)))

    def font_cursor(self, glyph):
        """The core cursor font's glyph, black on white as Xlib makes it, as the pointer
        shows it while a grab of our own holds it."""
        font = self.dpy.open_font("cursor")
        cursor = font.create_glyph_cursor(font, glyph, glyph + 1, (0, 0, 0),
                                          (0xFFFF, 0xFFFF, 0xFFFF))
        # GrabModeAsync is 1; a grab with a cursor shows that cursor wherever the pointer
        # is, without needing a window of our own.
        status = self.root.grab_pointer(False, 0, X.GrabModeAsync, X.GrabModeAsync, X.NONE,
                                        cursor, X.CurrentTime)
        try:
            if status != X.GrabSuccess:
                raise DesktopError(f"could not grab the pointer (status {status})")
            return self.pointer_cursor()
        finally:
            self.dpy.ungrab_pointer(X.CurrentTime)
            cursor.free()
            font.close()
            self.dpy.sync()

    def resource(self, name):
        """A setting of the server's resource database (RESOURCE_MANAGER), or None."""
        for line in "\n".join(self.strings("root", "RESOURCE_MANAGER")).splitlines():
            key, _, value = line.partition(":")
            if key.strip() == name:
                return value.strip()
        return None

    def theme_cursor(self, name, env):
        """The picture of the named cursor of the cursor theme, None if it has none.

        Found as the cursor library programs use finds it (theme, size, search path,
        inherited themes), so that it can be compared with the pointer picture for
        picture; `env` is the environment the program gets.
        """
        theme = env.get("XCURSOR_THEME") or self.resource("Xcursor.theme")
        size = _cursor_size(env.get("XCURSOR_SIZE") or self.resource("Xcursor.size"),
                            self.resource("Xft.dpi"), self.root.get_geometry())
        path = _theme_file(name, theme, env)
        return _read_xcursor(path, size) if path else None


# -- cursor themes, found and read as libXcursor finds and reads them -----------------------


def _cursor_size(setting, dpi, screen):
    for text, scale in ((setting, None), (dpi, 16 / 72)):
        try:
            value = int(float(text)) if scale is None else int(float(text) * scale)
        except (TypeError, ValueError):
            continue
        if value > 0:
            return value
    return min(screen.width, screen.height) // 48


def _icon_dirs(env):
    home = env.get("HOME", "")
    search_path = env.get("XCURSOR_PATH") or "~/.local/share/icons:~/.icons:/usr/share/icons:" \
        "/usr/share/pixmaps"
    return [os.path.join(home, d[2:]) if d.startswith("~/") else d for d in search_path.split(":")]


def _theme_file(name, theme, env, seen=None):
    """The file of cursor `name` in `theme` or the themes it inherits, then "default"."""
    seen = set() if seen is None else seen
    for candidate in ([theme] if theme else []) + ["default"]:
        found = _scan_theme(name, candidate, _icon_dirs(env), seen)
        if found:
            return found
    return None


def _scan_theme(name, theme, dirs, seen):
    if theme in seen:
        return None
    seen.add(theme)
    for d in dirs:
        path = os.path.join(d, theme, "cursors", name)
        if os.path.isfile(path):
            return path
    for d in dirs:
        index = os.path.join(d, theme, "index.theme")
        try:
            with open(index, errors="replace") as f:
                text = f.read()
        except OSError:
            continue
        m = re.search(r"^Inherits\s*=\s*(.*)$", text, re.M)
        for parent in (re.split(r"[;,:\s]+", m.group(1).strip()) if m else []):
            found = parent and _scan_theme(name, parent, dirs, seen)
            if found:
                return found
    return None


def _read_xcursor(path, size):
    """The first image of the size nearest `size` in an Xcursor file, as a CursorPicture."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"Xcur":
        return None
    _, _, ntoc = struct.unpack_from("<III", data, 4)
    toc = [struct.unpack_from("<III", data, 16 + 12 * i) for i in range(ntoc)]
    images = [(subtype, pos) for kind, subtype, pos in toc if kind == 0xFFFD0002]
    if not images:
        return None
    best = None
    for subtype, _ in images:
        if best is None or abs(subtype - size) < abs(best - size):
            best = subtype
    pos = next(p for subtype, p in images if subtype == best)
    width, height, xhot, yhot = struct.unpack_from("<IIII", data, pos + 16)
    pixels = struct.unpack_from(f"<{width * height}I", data, pos + 36)
    rgba = bytearray()
    for v in pixels:
        rgba += bytes(((v >> 16) & 255, (v >> 8) & 255, v & 255, v >> 24))
    return CursorPicture(os.path.basename(path), (xhot, yhot),
                         Image.frombytes("RGBA", (width, height), bytes(rgba)))
