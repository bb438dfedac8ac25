// Memos on Win32: the system's multi-line EDIT class.
#include <windows.h>

#include "../form.h"
#include "../memo.h"
#include "peer.h"

using namespace win32backend;

void TMemo::CreatePeer() {
  peer_ = new Peer;
  std::string text;
  // The lines are joined with CRLF, the line break the EDIT control shows: {"a", "b"} becomes
  // "a\r\nb", and no lines give empty text.
  for (std::size_t i = 0; i < Lines.size(); ++i) text += (i ? "\r\n" : "") + Lines[i];
  const bool vertical = ScrollBars == ssVertical || ScrollBars == ssBoth;
  const bool horizontal = ScrollBars == ssHorizontal || ScrollBars == ssBoth;
  // Without automatic horizontal scrolling, the lines wrap at the box's width.
  DWORD style = WS_CHILD | ES_MULTILINE | ES_AUTOVSCROLL | ES_LEFT;
  if (!WordWrap) style |= ES_AUTOHSCROLL;
  if (ReadOnly) style |= ES_READONLY;
  if (WantReturns) style |= ES_WANTRETURN;
  if (vertical) style |= WS_VSCROLL;
  if (horizontal) style |= WS_HSCROLL;
  if (TabStop) style |= WS_TABSTOP;
  // The window is made without WS_VISIBLE and at zero size, as a child of the parent's peer
  // window, so the parent needs its peer first.
  peer_->window = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", Text(text).c_str(), style, 0, 0, 0, 0,
                                  Parent()->GetPeer()->window, nullptr, Instance(), nullptr);
  // Lets ControlOf find this memo from its window.
  Register(peer_->window, this);
}
