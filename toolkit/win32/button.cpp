// Push buttons on Win32: the system's BUTTON class.
#include <windows.h>

#include "../button.h"
#include "../form.h"
#include "peer.h"

using namespace win32backend;

void TButton::CreatePeer() {
  // The ids count up across every button the program makes, so each button gets its own id.
  static int nextId = 100;  // clear of IDOK and IDCANCEL
  peer_ = new Peer;
  DWORD style = WS_CHILD | (Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
  if (TabStop) style |= WS_TABSTOP;
  // The button is made at size zero under its parent's window, which must already exist; SyncPeer
  // later sets its place, font and visibility.
  peer_->window = CreateWindowExW(0, L"BUTTON", Text(Caption).c_str(), style, 0, 0, 0, 0, Parent()->GetPeer()->window,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextId++)), Instance(), nullptr);
  // Registering the window lets ControlOf find this button from its window handle.
  Register(peer_->window, this);
}

void TButton::SyncPeer() {
  TControl::SyncPeer();
  HWND w = peer_->window;
  if (!w) return;
  SetWindowTextW(w, Text(Caption).c_str());
  const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
  // Only the tab-stop bit changes; the other style bits, the default-button style included, are
  // kept as they are.
  SetWindowLongPtrW(w, GWL_STYLE, TabStop ? style | WS_TABSTOP : style & ~static_cast<LONG_PTR>(WS_TABSTOP));
}
