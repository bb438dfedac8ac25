// Qt's own X connection, fetched in one place for the whole backend.
#include "x11.h"

#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>

#include <cstdint>

namespace qtbackend {

// qGuiApp is null before the application object exists, and nativeInterface gives null unless Qt
// runs on its X11 platform.
xcb_connection_t* QtConnection() {
  // Only Qt's X11 platform answers for this interface.
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

const xcb_screen_t* QtScreen() {
  xcb_connection_t* c = QtConnection();
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (!c || !native) return nullptr;
  // Qt hands the root window id back as a pointer-sized integer, which is turned back into an xcb
  // window id.
  const auto root =
      static_cast<xcb_window_t>(reinterpret_cast<std::uintptr_t>(native->nativeResourceForIntegration("rootwindow")));
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (auto s = screens; s.rem; xcb_screen_next(&s))
    if (s.data->root == root) return s.data;
  // If no screen in the setup has that root, the first screen is used; null only when the setup
  // lists no screens.
  return screens.rem ? screens.data : nullptr;
}

const std::optional<xserver::PixelLayout>& RootLayout() {
  // This is worked out on the first call only, and every later call returns that same stored
  // value.
  static const std::optional<xserver::PixelLayout> layout = []() -> std::optional<xserver::PixelLayout> {
    const xcb_screen_t* screen = QtScreen();
    if (!screen) return std::nullopt;
    return xserver::LayoutOfVisual(xcb_get_setup(QtConnection()), screen->root_visual);
  }();
  return layout;
}

xserver::WindowManager RunningWindowManager() {
  const xcb_screen_t* screen = QtScreen();
  return screen ? xserver::RunningWindowManager(QtConnection(), screen->root) : xserver::WindowManager::Other;
}

}  // namespace qtbackend
