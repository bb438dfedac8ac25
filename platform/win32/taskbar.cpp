// The taskbar on Windows: the shell's Shell_TrayWnd window, hidden and shown again, and
// the application window kept off it as a tool window.
#include "../taskbar.h"

#include "guard.h"
#include "screen.h"

namespace platform {

namespace {

// The taskbar is hidden on a thread of its own once the guard waits, while the program
// goes on; the lock orders that against showing it again.
SRWLOCK lock = SRWLOCK_INIT;
bool wanted = false;  // hidden as soon as the guard waits, until ShowTaskbar
bool hidden = false;  // hidden by this run now

struct Locked {
  Locked() { AcquireSRWLockExclusive(&lock); }
  ~Locked() { ReleaseSRWLockExclusive(&lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

DWORD WINAPI HideOnceGuarded(void* tray) {
  // Only a guard brings the taskbar back should this run be ended from outside; without
  // one it stays, under the flip screen.
  const bool guarded = win32::AwaitTaskbarGuard();
  Locked locked;
  if (guarded && wanted) {
    ShowWindow(static_cast<HWND>(tray), SW_HIDE);
    hidden = true;
  }
  return 0;
}

// At every orderly end of the process (the program's own return, an error that ends it,
// the end of the session) the taskbar comes back, if the run has not brought it back yet,
// and the guard, its work done or never needed, ends.
struct Restore {
  ~Restore() { ShowTaskbar(); }
} restore;

}  // namespace

void HideTaskbar() {
  HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
  if (!tray) return;
  // The grab that follows must show the taskbar as the user saw it, whether it is hidden
  // by then or not.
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
  // The guard's start (two process starts) is no part of the way to the flip screen: the
  // taskbar goes once the guard waits, behind the screen if that is up by then.
  win32::StartTaskbarGuard();
  {
    Locked locked;
    wanted = true;
  }
  if (HANDLE hider = CreateThread(nullptr, 0, HideOnceGuarded, tray, 0, nullptr))
    CloseHandle(hider);
  else
    HideOnceGuarded(tray);
}

void ShowTaskbar() {
  {
    Locked locked;
    if (hidden)
      if (HWND tray = FindWindowA("Shell_TrayWnd", nullptr)) ShowWindow(tray, SW_SHOW);
    wanted = hidden = false;
  }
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
