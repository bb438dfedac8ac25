// The application object on Win32: the hidden application window, the message loop and the error box.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>

#include "../application.h"
#include "peer.h"

namespace {

HWND applicationWindow = nullptr;

LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      // The program keeps nothing that a log-off could lose.
      return TRUE;
    case WM_ENDSESSION:
      // The session ends without returning here: the process goes the way the classic
      // library's Halt takes it, through the exit handlers, so that whatever the program
      // changed on the desktop (the hidden taskbar) is put back before it is gone.
      if (wParam) std::exit(0);
      return 0;
    case WM_CLOSE:
      // Closing the application is closing its main form, which runs the end of the run.
      if (Application->MainForm()) Application->Guard([] { Application->MainForm()->Close(); });
      return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

namespace win32backend {
HWND ApplicationWindow() { return applicationWindow; }
}  // namespace win32backend

void TApplication::StartDesktop() {
  if (applicationWindow) return;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  win32backend::RegisterClassOnce(L"TApplication", ApplicationProc);
  // A pop-up without caption or sizing border: the system adds no edge style of its own,
  // so the extended style is exactly what the program sets. Never shown, never activated.
  applicationWindow = CreateWindowExW(0, L"TApplication", win32backend::Text(title_).c_str(), WS_POPUP,
                                      GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                                      /*parent=*/nullptr, /*menu=*/nullptr, win32backend::Instance(), nullptr);
}

void TApplication::StopDesktop() {
  if (applicationWindow) DestroyWindow(applicationWindow);
  applicationWindow = nullptr;
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  if (applicationWindow) SetWindowTextW(applicationWindow, win32backend::Text(title_).c_str());
}

WindowHandle TApplication::Handle() const { return reinterpret_cast<WindowHandle>(applicationWindow); }

void TApplication::HandleMessage() {
  MSG message;
  const BOOL got = GetMessageW(&message, nullptr, 0, 0);
  if (got == 0 || got == -1) {
    // Someone asked the thread to quit; the application ends as though its main form had.
    Terminate();
    return;
  }
  if (!win32backend::PreTranslate(message)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  win32backend::UpdateDefaultButtons();
}

void TApplication::Quit() {
  // Wake a loop that is waiting for messages, so that it sees the application has ended.
  if (applicationWindow) PostMessageW(applicationWindow, WM_NULL, 0, 0);
}

void TApplication::ShowErrorBox(const std::string& message) {
  // As a modal box does: the program's windows wait until the box is dismissed. It is
  // owned by the application window, so it gets no taskbar button, and stays above a
  // form that is kept on top.
  HWND active = GetActiveWindow();
  const std::vector<HWND> disabled = win32backend::DisableThreadWindows(nullptr);
  MessageBoxW(applicationWindow, win32backend::Text(message).c_str(), win32backend::Text(title_).c_str(),
              MB_OK | MB_ICONSTOP | MB_TOPMOST | MB_SETFOREGROUND);
  win32backend::EnableWindows(disabled);
  if (active && IsWindow(active) && IsWindowVisible(active)) SetActiveWindow(active);
}
