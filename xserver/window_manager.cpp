// The window manager's own name, read from the window it names itself on.
#include "window_manager.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "reply.h"

namespace xserver {

namespace {

// The value of a property, of at most `longs` 32-bit words, as bytes; empty when it is not
// set or is of another type.
std::string Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                     std::uint32_t longs) {
  const Reply reply(xcb_get_property_reply(
      c, xcb_get_property(c, /*_delete=*/0, window, property, type, /*long_offset=*/0, longs), nullptr));
  if (!reply || reply->type != type) return {};
  const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// Empty without a window manager.
std::string WindowManagerName(xcb_connection_t* c, xcb_window_t root) {
  if (!c || !root) return {};
  // Atoms no client has made yet are not made here: without them nobody names itself.
  const xcb_atom_t check = InternAtom(c, "_NET_SUPPORTING_WM_CHECK", /*onlyIfExists=*/true);
  const xcb_atom_t name = InternAtom(c, "_NET_WM_NAME", /*onlyIfExists=*/true);
  const xcb_atom_t utf8 = InternAtom(c, "UTF8_STRING", /*onlyIfExists=*/true);
  if (check == XCB_ATOM_NONE || name == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return {};
  const std::string id = Property(c, root, check, XCB_ATOM_WINDOW, 1);
  if (id.size() != sizeof(xcb_window_t)) return {};
  xcb_window_t holder;
  std::memcpy(&holder, id.data(), sizeof holder);
  return Property(c, holder, name, utf8, 64);
}

}  // namespace

WindowManager RunningWindowManager(xcb_connection_t* c, xcb_window_t root) {
  static const WindowManager manager = [c, root] {
    const std::string name = WindowManagerName(c, root);
    if (name == "GNOME Shell" || name.rfind("Mutter", 0) == 0) return WindowManager::Mutter;
    if (name == "Openbox") return WindowManager::Openbox;
    if (name == "Xfwm4") return WindowManager::Xfwm4;
    if (name == "KWin") return WindowManager::KWin;
    return WindowManager::Other;
  }();
  return manager;
}

}  // namespace xserver
