// The taskbar on Windows: the shell's Shell_TrayWnd window, hidden and shown again, and
// the application window kept off it as a tool window.
#include "../taskbar.h"

#include "guard.h"
#include "pixels.h"

namespace platform {

namespace {

bool hidden = false;

// At every orderly end of the process (the program's own return, an error that ends it,
// the end of the session) the taskbar comes back, if the run has not brought it back yet,
// and the guard, its work done or never needed, ends.
struct Restore {
  ~Restore() {
    if (hidden) ShowTaskbar();
    win32::ReleaseTaskbarGuard();
  }
} restore;

}  // namespace

void HideTaskbar() {
  HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
  if (!tray) return;
  // Only a guard brings the taskbar back should this run be ended from outside; without
  // one it stays, and the flip screen covers it as any full-screen window does.
  if (!win32::AwaitTaskbarGuard()) return;
  // Hidden, the taskbar is gone from the screen at once; the grab that follows must still
  // show it as the user saw it.
  RECT place, visible;
  const RECT screen = win32::PrimaryScreen();
  if (IsWindowVisible(tray) && GetWindowRect(tray, &place) && IntersectRect(&visible, &place, &screen)) {
    win32::Picture picture;
    picture.area = visible;
    picture.stride = (static_cast<std::ptrdiff_t>(visible.right - visible.left) * 3 + 3) & ~std::ptrdiff_t{3};
    picture.rows.resize(static_cast<std::size_t>(picture.stride) * (visible.bottom - visible.top));
    HDC dc = GetDC(nullptr);
    if (dc && win32::ReadScreen(dc, visible, picture.rows.data(), picture.stride))
      win32::HiddenPictures().push_back(std::move(picture));
    if (dc) ReleaseDC(nullptr, dc);
  }
  ShowWindow(tray, SW_HIDE);
  hidden = true;
}

void ShowTaskbar() {
  if (HWND tray = FindWindowA("Shell_TrayWnd", nullptr)) ShowWindow(tray, SW_SHOW);
  hidden = false;
  win32::HiddenPictures().clear();
  win32::ReleaseTaskbarGuard();
}

void KeepOffTaskbar(WindowHandle handle) {
  HWND window = reinterpret_cast<HWND>(handle);
  // Owned windows never get a taskbar button; only the window that owns them, the
  // application window, becomes a tool window, with exactly that extended style.
  if (!window || GetWindow(window, GW_OWNER)) return;
  SetWindowLongA(window, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
}

}  // namespace platform
