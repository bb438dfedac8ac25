// The window manager's own name on X11, which tells whether it shows banners over full-screen windows.
#include "banners.h"

#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace qtbackend {

namespace {

template <class T>
std::unique_ptr<T, decltype(&std::free)> Wrap(T* p) {
  return {p, &std::free};
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  auto reply = Wrap(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, /*only_if_exists=*/1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The first value of a property, of at most `longs` 32-bit words, as bytes.
std::string Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                     std::uint32_t longs) {
  auto reply = Wrap(xcb_get_property_reply(
      c, xcb_get_property(c, /*_delete=*/0, window, property, type, /*long_offset=*/0, longs), nullptr));
  if (!reply || reply->type != type) return {};
  const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// The name the window manager gives itself on its check window (_NET_SUPPORTING_WM_CHECK);
// empty without a window manager.
std::string WindowManagerName() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (!c || !native) return {};
  const auto root =
      static_cast<xcb_window_t>(reinterpret_cast<std::uintptr_t>(native->nativeResourceForIntegration("rootwindow")));
  const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
  const xcb_atom_t name = Atom(c, "_NET_WM_NAME");
  const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
  if (!root || check == XCB_ATOM_NONE || name == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return {};
  const std::string id = Property(c, root, check, XCB_ATOM_WINDOW, 1);
  if (id.size() != sizeof(xcb_window_t)) return {};
  xcb_window_t holder;
  std::memcpy(&holder, id.data(), sizeof holder);
  return Property(c, holder, name, utf8, 64);
}

}  // namespace

bool BannersAboveFullScreen() {
  // Mutter composites the windows it manages into one group and draws the shell's banners
  // above that group, and windows that bypass it into a group above the banners. KWin stacks
  // urgent banners above the full-screen layer, and windows that bypass it above every layer.
  // xfwm4 stacks only what it manages, and XFCE's banners bypass it; a window that bypasses
  // it too can go above them.
  static const bool above = [] {
    const std::string name = WindowManagerName();
    return name == "GNOME Shell" || name.rfind("Mutter", 0) == 0 || name == "KWin" || name == "Xfwm4";
  }();
  return above;
}

}  // namespace qtbackend
