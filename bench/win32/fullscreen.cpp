// The least a Windows program does to cover the screen: one borderless window of the
// primary screen's size, topmost, painted in one colour by its class's brush, mapped at
// once. The Wine start-up benchmark sets the program's time from spawn to covered beside it.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSW type{};
  type.lpfnWndProc = DefWindowProcW;
  type.hInstance = instance;
  type.hbrBackground = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
  type.lpszClassName = L"FullScreenBaseline";
  RegisterClassW(&type);
  HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, type.lpszClassName, L"", WS_POPUP, 0, 0,
                                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                instance, nullptr);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}
