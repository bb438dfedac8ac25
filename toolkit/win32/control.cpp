// Controls on Win32: text, scale, fonts, pointers and tooltips, shared by every kind of control.
#include <windows.h>
#include <commctrl.h>

#include <map>
#include <set>

#include "../application.h"
#include "../form.h"
#include "peer.h"

namespace win32backend {

namespace {

std::map<HWND, TControl*>& Windows() {
  static std::map<HWND, TControl*> windows;
  return windows;
}

int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// The face the system's own dialogs and message boxes are drawn in.
std::wstring DialogFace() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return metrics.lfMessageFont.lfFaceName;
  return L"MS Shell Dlg";
}

// Whether the system has a face of this name, asked once per name.
bool HasFace(const std::wstring& face) {
  static std::map<std::wstring, bool> known;
  if (auto it = known.find(face); it != known.end()) return it->second;
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(query.lfFaceName, face.c_str(), LF_FACESIZE);
  bool found = false;
  HDC dc = GetDC(nullptr);
  EnumFontFamiliesExW(dc, &query, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return known[face] = found;
}

// The character height a font really has, where the system gave a face's nearest size.
int CharacterHeight(HFONT font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return static_cast<int>(metrics.tmHeight - metrics.tmInternalLeading);
}

}  // namespace

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

std::wstring Text(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(1252, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(1252, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

char CharFromWide(wchar_t c) {
  char out = '?';
  BOOL lost = FALSE;
  if (WideCharToMultiByte(1252, 0, &c, 1, &out, 1, nullptr, &lost) != 1 || lost) return '?';
  return out;
}

int Dpi() {
  static const int dpi = [] {
    // Windows 8.1 and later say what the primary monitor's scale is; Windows 7 has one
    // resolution for every monitor, which the screen's device context reports.
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
      auto get = reinterpret_cast<GetDpiForMonitorFn>(
          reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
      UINT x = 0, y = 0;
      const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
      if (get && get(primary, 0 /* MDT_EFFECTIVE_DPI */, &x, &y) == S_OK && y > 0) return static_cast<int>(y);
    }
    HDC dc = GetDC(nullptr);
    const int y = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return y > 0 ? y : 96;
  }();
  return dpi;
}

int Scale(int formPixels) { return MulDiv(formPixels, Dpi(), 96); }

RECT DeviceRect(const TControl& control) {
  if (control.Align == alClient && control.Parent() && control.Parent()->GetPeer() &&
      control.Parent()->GetPeer()->window) {
    RECT client;
    GetClientRect(control.Parent()->GetPeer()->window, &client);
    return client;
  }
  // Both edges are scaled, so that controls that touch at 96 dpi still touch.
  const TRect r = control.BoundsRect();
  return RECT{Scale(r.Left), Scale(r.Top), Scale(r.Left + r.Width), Scale(r.Top + r.Height)};
}

HFONT MakeFont(const TFont& font) {
  LOGFONTW f{};
  const int height = Scale(font.PixelHeight());
  f.lfHeight = -height;
  f.lfWeight = font.Style & fsBold ? FW_BOLD : FW_NORMAL;
  f.lfItalic = (font.Style & fsItalic) != 0;
  f.lfUnderline = (font.Style & fsUnderline) != 0;
  f.lfStrikeOut = (font.Style & fsStrikeOut) != 0;
  f.lfCharSet = DEFAULT_CHARSET;
  f.lfOutPrecision = OUT_DEFAULT_PRECIS;
  f.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  f.lfQuality = DEFAULT_QUALITY;
  f.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  const std::wstring face = Text(font.Name);
  if (HasFace(face)) {
    lstrcpynW(f.lfFaceName, face.c_str(), LF_FACESIZE);
    // A bitmap face such as MS Sans Serif comes in a few sizes; the nearest one keeps its
    // narrow letters, and so the forms' text within the places laid out for it, as long as
    // it is not much smaller than asked for.
    HFONT made = CreateFontIndirectW(&f);
    if (made && CharacterHeight(made) * 5 >= height * 4) return made;
    if (made) DeleteObject(made);
  }
  // Too far from the nearest bitmap size: the face's scalable successor.
  if (font.Name == "MS Sans Serif") {
    lstrcpynW(f.lfFaceName, L"Microsoft Sans Serif", LF_FACESIZE);
    if (HFONT made = CreateFontIndirectW(&f)) return made;
  }
  // Where the face is missing, the system's dialog face stands in at the same pixel height.
  lstrcpynW(f.lfFaceName, DialogFace().c_str(), LF_FACESIZE);
  return CreateFontIndirectW(&f);
}

COLORREF ToColorRef(TColor color) {
  if (color == clWindowText) return GetSysColor(COLOR_WINDOWTEXT);
  if (color == clBtnFace) return GetSysColor(COLOR_BTNFACE);
  // The classic colours are laid out as COLORREFs already.
  return static_cast<COLORREF>(color & 0xFFFFFF);
}

HCURSOR ToCursor(TCursor cursor) {
  // The system cursors are numbered resources, whichever character set names them.
  auto system = [](auto id) { return LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(id)); };
  switch (cursor) {
    case crHelp: return system(IDC_HELP);
    case crHandPoint: return system(IDC_HAND);
    case crArrow:
    case crDefault: break;
  }
  return system(IDC_ARROW);
}

void RegisterClassOnce(const wchar_t* name, WNDPROC proc, HICON icon) {
  static std::set<std::wstring> registered;
  if (!registered.insert(name).second) return;
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = proc;
  c.hInstance = Instance();
  c.hIcon = icon;
  c.lpszClassName = name;
  RegisterClassExW(&c);
}

void Register(HWND window, TControl* control) {
  if (window) Windows()[window] = control;
}

void Unregister(HWND window) { Windows().erase(window); }

TControl* ControlOf(HWND window) {
  auto it = Windows().find(window);
  return it == Windows().end() ? nullptr : it->second;
}

TForm* FormOf(HWND window) {
  for (HWND w = window; w; w = GetParent(w)) {
    if (auto* form = dynamic_cast<TForm*>(ControlOf(w))) return form;
    if (!(GetWindowLongW(w, GWL_STYLE) & WS_CHILD)) break;
  }
  return nullptr;
}

bool CommonMessage(HWND window, UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    Register(window, static_cast<TControl*>(create->lpCreateParams));
    return false;
  }
  TControl* control = ControlOf(window);
  if (!control) return false;
  switch (message) {
    case WM_SETCURSOR:
      if (LOWORD(lParam) != HTCLIENT) return false;
      SetCursor(ToCursor(control->Cursor));
      result = TRUE;
      return true;
    case WM_ERASEBKGND:
      // Painting covers the whole client area; erasing first would only flicker.
      result = 1;
      return true;
    case WM_LBUTTONDOWN:
      SetCapture(window);
      result = 0;
      return true;
    case WM_LBUTTONUP: {
      // A click is a press and a release on the same control, as the classic library has it.
      const bool pressed = GetCapture() == window;
      if (pressed) ReleaseCapture();
      RECT client;
      GetClientRect(window, &client);
      const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      if (pressed && PtInRect(&client, at)) Application->Guard([control] { control->Click(); });
      result = 0;
      return true;
    }
    default: return false;
  }
}

void PaintBuffered(HWND window, const std::function<void(HDC dc, const RECT& client)>& paint) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client;
  GetClientRect(window, &client);
  const int w = client.right, h = client.bottom;
  if (w > 0 && h > 0) {
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    paint(memory, client);
    BitBlt(dc, 0, 0, w, h, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
  }
  EndPaint(window, &ps);
}

void PaintParentBackground(HWND child, HDC dc) {
  TForm* form = FormOf(GetParent(child));
  if (!form) return;
  POINT origin{0, 0};
  MapWindowPoints(child, GetParent(child), &origin, 1);
  POINT old;
  OffsetViewportOrgEx(dc, -origin.x, -origin.y, &old);
  PaintForm(*form, dc);
  SetViewportOrgEx(dc, old.x, old.y, nullptr);
}

}  // namespace win32backend

TControl::~TControl() {
  if (!peer_) return;
  if (peer_->window) {
    win32backend::Unregister(peer_->window);
    DestroyWindow(peer_->window);
  }
  if (peer_->font) DeleteObject(peer_->font);
  if (peer_->alpha) DeleteObject(peer_->alpha);
  delete peer_;
}

void TControl::SyncPeer() {
  using namespace win32backend;
  HWND w = peer_->window;
  if (!w) {
    // A control without a window of its own lives in its form's paint.
    if (Parent() && Parent()->GetPeer() && Parent()->GetPeer()->window)
      InvalidateRect(Parent()->GetPeer()->window, nullptr, FALSE);
    return;
  }
  const RECT r = DeviceRect(*this);
  SetWindowPos(w, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  HFONT font = MakeFont(EffectiveFont());
  SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (peer_->font) DeleteObject(peer_->font);
  peer_->font = font;

  // Each hinted control is a tool of its form's tooltip window, which follows the pointer
  // over the control by subclassing it.
  if (Parent() && Parent()->GetPeer() && Parent()->GetPeer()->tooltip) {
    HWND tip = Parent()->GetPeer()->tooltip;
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = Parent()->GetPeer()->window;
    tool.uId = reinterpret_cast<UINT_PTR>(w);
    SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    if (ShowHint && !Hint.empty()) {
      std::wstring hint = Text(Hint);
      tool.lpszText = hint.data();
      SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
  }
  ShowWindow(w, Visible ? SW_SHOWNA : SW_HIDE);
  InvalidateRect(w, nullptr, FALSE);
}
