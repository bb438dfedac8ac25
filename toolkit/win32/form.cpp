// Forms on Win32: owned top-level windows, their frames, modal showing and the dialog keys.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cctype>

#include "../application.h"
#include "../bevel.h"
#include "../button.h"
#include "../form.h"
#include "../memo.h"
#include "../screen.h"
#include "peer.h"

namespace {

using namespace win32backend;

DWORD StyleOf(const TForm& form) {
  // The children paint themselves; the form never draws over them.
  DWORD style = WS_CLIPCHILDREN;
  switch (form.BorderStyle) {
    case bsNone: style |= WS_POPUP; break;
    // A fixed dialog frame with a caption that carries the close box only.
    case bsDialog: style |= WS_POPUP | WS_CAPTION | WS_SYSMENU; break;
    case bsSingle: style |= WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX; break;
    case bsSizeable: style |= WS_OVERLAPPEDWINDOW; break;
  }
  return style;
}

DWORD ExStyleOf(const TForm& form) {
  DWORD ex = 0;
  if (form.BorderStyle == bsDialog) ex |= WS_EX_DLGMODALFRAME;
  if (form.FormStyle == fsStayOnTop) ex |= WS_EX_TOPMOST;
  return ex;
}

// The outer frame that holds a client area of this size, at the primary monitor's scale.
void AdjustFrame(RECT& r, DWORD style, DWORD ex) {
  using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = reinterpret_cast<AdjustForDpiFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  if (adjustForDpi)
    adjustForDpi(&r, style, FALSE, ex, static_cast<UINT>(Dpi()));
  else
    AdjustWindowRectEx(&r, style, FALSE, ex);
}

std::vector<TControl*> ControlsOf(const TForm& form) {
  std::vector<TControl*> controls;
  for (TComponent* c : form.Components())
    if (auto* control = dynamic_cast<TControl*>(c)) controls.push_back(control);
  return controls;
}

HWND WindowOf(const TControl* control) {
  return control && control->GetPeer() ? control->GetPeer()->window : nullptr;
}

// The controls that Tab reaches, in tab order.
std::vector<HWND> TabStops(const TForm& form) {
  std::vector<HWND> windows;
  for (TWinControl* c : form.TabList())
    if (HWND w = WindowOf(c); w && IsWindowVisible(w) && IsWindowEnabled(w)) windows.push_back(w);
  return windows;
}

void FocusFirst(TForm& form) {
  if (HWND first = WindowOf(form.FirstTabStop()); first && IsWindowVisible(first))
    SetFocus(first);
  else
    SetFocus(form.GetPeer()->window);
}

void MoveFocus(const TForm& form, bool backwards) {
  const std::vector<HWND> stops = TabStops(form);
  if (stops.empty()) return;
  const auto at = std::find(stops.begin(), stops.end(), GetFocus());
  std::size_t next;
  if (at == stops.end())
    next = backwards ? stops.size() - 1 : 0;
  else {
    const std::size_t i = static_cast<std::size_t>(at - stops.begin());
    next = backwards ? (i + stops.size() - 1) % stops.size() : (i + 1) % stops.size();
  }
  SetFocus(stops[next]);
}

// The character after the single '&' of a caption, which Alt (or the key alone, while a
// button has the focus) presses.
char Accelerator(const std::string& caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] != '&') return static_cast<char>(std::toupper(static_cast<unsigned char>(caption[i + 1])));
    ++i;
  }
  return 0;
}

bool ClickAccelerator(TForm& form, char key) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
  if (!upper) return false;
  for (TControl* c : ControlsOf(form)) {
    auto* b = dynamic_cast<TButton*>(c);
    HWND w = WindowOf(b);
    if (!b || !w || !IsWindowVisible(w) || !IsWindowEnabled(w) || Accelerator(b->Caption) != upper) continue;
    Application->Guard([b] { b->Click(); });
    return true;
  }
  return false;
}

// Asks the form, from the message loop, to take note that the desktop took its place away.
// Posted, not called: the message that told of it may have been sent by another program
// (the shell minimising every window), which waits until it is answered, and the form's
// close shows a box with a loop of its own.
constexpr UINT kPlaceLost = WM_APP + 16;
// Looks every little while, as long as the program is not the active one, whether another
// program's window has come above the form that covers the screen.
constexpr UINT_PTR kPlaceTimer = 16;
constexpr UINT kPlaceInterval = 250;

void LosePlace(HWND window) { PostMessageW(window, kPlaceLost, 0, 0); }

// True when a visible window of another program lies above `window` and over part of it:
// the system put another window in front of the one that covers the screen.
bool CoveredByOthers(HWND window) {
  RECT mine;
  if (!GetWindowRect(window, &mine)) return false;
  const DWORD self = GetCurrentProcessId();
  for (HWND w = GetWindow(window, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    RECT r, overlap;
    if (pid != self && IsWindowVisible(w) && !IsIconic(w) && GetWindowRect(w, &r) && IntersectRect(&overlap, &r, &mine))
      return true;
  }
  return false;
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    Register(window, static_cast<TControl*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    return DefWindowProcW(window, message, wParam, lParam);
  }
  auto* form = dynamic_cast<TForm*>(ControlOf(window));
  if (!form || !form->GetPeer()) return DefWindowProcW(window, message, wParam, lParam);
  TControl::Peer& peer = *form->GetPeer();
  switch (message) {
    case WM_CLOSE:
      // The caption's close box and the system's close command: the toolkit decides what
      // closing means (end the modal loop, hide, or end the program).
      Application->Guard([form] { form->Close(); });
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && lParam) {
        if (TControl* c = ControlOf(reinterpret_cast<HWND>(lParam)))
          Application->Guard([c] { c->Click(); });
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      // The paint covers everything, and the flip screen's picture must never be wiped
      // by a background first.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      PaintForm(*form, dc);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wParam) != window || LOWORD(lParam) != HTCLIENT) break;
      SetCursor(ToCursor(form->Cursor));
      return TRUE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
      LRESULT result = 0;
      if (CommonMessage(window, message, wParam, lParam, result)) return result;
      break;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        // Remembered, so that the focus comes back where it was when the form is active again.
        HWND focus = GetFocus();
        if (focus && IsChild(window, focus)) peer.focus = focus;
      } else if (peer.focus && IsWindow(peer.focus) && IsChild(window, peer.focus) && IsWindowVisible(peer.focus) &&
                 IsWindowEnabled(peer.focus)) {
        SetFocus(peer.focus);
      } else {
        FocusFirst(*form);
      }
      return 0;
    case WM_SIZE:
      // Minimised (by the shell's "show desktop", say): the form that covers the screen has
      // no taskbar button to come back by.
      if (wParam == SIZE_MINIMIZED && form->CoversScreen()) LosePlace(window);
      for (TControl* c : ControlsOf(*form))
        if (c->Align == alClient) c->Changed();
      break;
    case WM_SHOWWINDOW:
      // Hidden by someone other than the form itself, which is no longer showing by then.
      if (!wParam && form->Showing() && form->CoversScreen()) LosePlace(window);
      break;
    case WM_ACTIVATEAPP:
      // Another program is active now; once its window comes above the cover, the cover has
      // lost its place. The system raises it a moment after the activation moves.
      if (form->Showing() && form->CoversScreen()) {
        if (wParam)
          KillTimer(window, kPlaceTimer);
        else
          SetTimer(window, kPlaceTimer, kPlaceInterval, nullptr);
      }
      break;
    case WM_TIMER:
      if (wParam != kPlaceTimer) break;
      if (!form->Showing() || !form->CoversScreen()) {
        KillTimer(window, kPlaceTimer);
      } else if (CoveredByOthers(window)) {
        KillTimer(window, kPlaceTimer);
        LosePlace(window);
      }
      return 0;
    case WM_DISPLAYCHANGE:
      // The screen changed its size: the cover no longer covers it as it was.
      if (form->Showing() && form->CoversScreen()) LosePlace(window);
      break;
    case kPlaceLost:
      KillTimer(window, kPlaceTimer);
      Application->Guard([form] { form->PlaceLost(); });
      return 0;
    case WM_CTLCOLORSTATIC:
      // A read-only memo keeps the window colour, as the classic library draws it.
      if (auto* memo = dynamic_cast<TMemo*>(ControlOf(reinterpret_cast<HWND>(lParam)))) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, ToColorRef(memo->EffectiveFont().Color));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM context) {
  auto* list = reinterpret_cast<std::pair<HWND, std::vector<HWND>>*>(context);
  if (window != list->first && IsWindowVisible(window) && IsWindowEnabled(window)) list->second.push_back(window);
  return TRUE;
}

}  // namespace

namespace win32backend {

void PaintForm(TForm& form, HDC dc) {
  RECT client;
  GetClientRect(form.GetPeer()->window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  for (TControl* c : ControlsOf(form))
    if (auto* bevel = dynamic_cast<TBevel*>(c)) PaintBevel(*bevel, dc);
}

std::vector<HWND> DisableThreadWindows(HWND except) {
  std::pair<HWND, std::vector<HWND>> list{except, {}};
  EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&list));
  for (HWND w : list.second) EnableWindow(w, FALSE);
  return list.second;
}

void EnableWindows(const std::vector<HWND>& windows) {
  for (HWND w : windows)
    if (IsWindow(w)) EnableWindow(w, TRUE);
}

bool PreTranslate(MSG& m) {
  TForm* form = FormOf(m.hwnd);
  if (!form) return false;
  const bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0, control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  switch (m.message) {
    case WM_KEYDOWN:
      if (m.wParam == VK_TAB && !alt && !control) {
        MoveFocus(*form, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
        return true;
      }
      if (m.wParam == VK_RETURN || m.wParam == VK_ESCAPE) {
        // Enter and Escape go to the Default and Cancel buttons before they are typed.
        bool taken = false;
        const int key = m.wParam == VK_ESCAPE ? vkEscape : vkReturn;
        Application->Guard([&] { taken = form->DialogKey(key); });
        return taken;
      }
      return false;
    case WM_CHAR: {
      // Only keys that type a character get here; Shift and the like make no WM_CHAR.
      if (dynamic_cast<TMemo*>(ControlOf(m.hwnd))) return false;
      const char key = CharFromWide(static_cast<wchar_t>(m.wParam));
      if (ClickAccelerator(*form, key)) return true;
      Application->Guard([&] { form->KeyPress(key); });
      return true;
    }
    case WM_SYSCHAR: return ClickAccelerator(*form, CharFromWide(static_cast<wchar_t>(m.wParam)));
    default: return false;
  }
}

void UpdateDefaultButtons() {
  static HWND last = nullptr;
  HWND focus = GetFocus();
  if (focus == last) return;
  last = focus;
  TForm* form = FormOf(focus);
  if (!form) return;
  auto* focused = dynamic_cast<TButton*>(ControlOf(focus));
  for (TControl* c : ControlsOf(*form)) {
    auto* b = dynamic_cast<TButton*>(c);
    HWND w = WindowOf(b);
    if (!w) continue;
    const bool looksDefault = focused ? b == focused : b->Default;
    const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE) & 0x0F;
    const LONG_PTR wanted = looksDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    if (style != wanted) SendMessageW(w, BM_SETSTYLE, static_cast<WPARAM>(wanted), TRUE);
  }
}

}  // namespace win32backend

void TForm::CreatePeer() {
  const std::wstring className = Text("T" + Name);
  static const HICON icon = static_cast<HICON>(
      LoadImageW(Instance(), L"VORLIX.ICO", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  // A dialog frame carries no icon in its caption, as the classic library draws it.
  RegisterClassOnce(className.c_str(), FormProc, BorderStyle == bsDialog ? nullptr : icon);
  peer_ = new Peer;
  // Owned by the application window: no form gets a taskbar button of its own.
  HWND w = CreateWindowExW(ExStyleOf(*this), className.c_str(), Text(Caption).c_str(), StyleOf(*this), 0, 0, 0, 0,
                           ApplicationWindow(), /*menu=*/nullptr, Instance(), this);
  peer_->window = w;
  peer_->tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, w, nullptr, Instance(),
                                   nullptr);
  // Controls in stored order, so that later ones lie above earlier ones.
  for (TControl* c : Controls()) {
    c->CreatePeer();
    c->Changed();
  }
}

void TForm::SyncPeer() {
  HWND w = peer_->window;
  if (!w) return;
  SetWindowTextW(w, Text(Caption).c_str());
  RECT outer;
  if (CoversScreen()) {
    // The flip screen is the primary monitor, one device pixel for each of the screen's.
    outer = RECT{Screen->Left(), Screen->Top(), Screen->Left() + Screen->Width(), Screen->Top() + Screen->Height()};
  } else {
    outer = RECT{0, 0, Scale(Width), Scale(Height)};
    AdjustFrame(outer, StyleOf(*this), ExStyleOf(*this));
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    POINT at{Scale(Left), Scale(Top)};
    if (Position == poScreenCenter) {
      // The whole frame is centred in what the taskbar leaves of the primary monitor.
      RECT work;
      if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        work = RECT{0, 0, Screen->Width(), Screen->Height()};
      at = POINT{work.left + (work.right - work.left - width) / 2, work.top + (work.bottom - work.top - height) / 2};
    }
    outer = RECT{at.x, at.y, at.x + width, at.y + height};
  }
  SetWindowPos(w, nullptr, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void TForm::ShowPeer(bool modal) {
  if (!peer_) CreatePeer();
  SyncPeer();
  HWND w = peer_->window;
  HWND above = FormStyle == fsStayOnTop ? HWND_TOPMOST : HWND_TOP;
  if (modal) {
    // As the classic library does it: every other window of the program waits, and the
    // window that was active gets the activation back afterwards.
    peer_->previousActive = GetActiveWindow();
    peer_->disabled = DisableThreadWindows(w);
    peer_->modal = true;
    // A modal form comes up above the window it came from, even when that one is kept
    // above all others.
    if (peer_->previousActive && (GetWindowLongW(peer_->previousActive, GWL_EXSTYLE) & WS_EX_TOPMOST))
      above = HWND_TOPMOST;
  }
  // Every time, as the desktop calls ask: the hook sees the window before each showing.
  Application->PrepareWindow(reinterpret_cast<WindowHandle>(w));
  peer_->focus = nullptr;
  // Notices that other programs have sent this thread about the activation are handled
  // before the form takes it. When a window of another program takes the activation from
  // one of this program's (the taskbar, shown again as the flip ends, does), Wine sends the
  // window that lost it a notice to let it go; handled after this showing, that notice
  // would let go of the form instead, and no window would be active.
  MSG pending;
  PeekMessageW(&pending, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  SetWindowPos(w, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  SetForegroundWindow(w);
  FocusFirst(*this);
}

void TForm::HidePeer() {
  if (!peer_ || !peer_->window) return;
  HWND w = peer_->window;
  if (!peer_->modal) {
    ShowWindow(w, SW_HIDE);
    return;
  }
  // The other windows are enabled before this one goes, so that the system does not hand
  // the activation to another program in between.
  peer_->modal = false;
  EnableWindows(peer_->disabled);
  peer_->disabled.clear();
  SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  if (FormStyle != fsStayOnTop)
    SetWindowPos(w, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  HWND previous = peer_->previousActive;
  peer_->previousActive = nullptr;
  if (previous && IsWindow(previous) && IsWindowVisible(previous)) SetActiveWindow(previous);
}

TControl* TForm::FocusedControl() const {
  TControl* focused = ControlOf(GetFocus());
  return focused && focused->Parent() == this ? focused : nullptr;
}
