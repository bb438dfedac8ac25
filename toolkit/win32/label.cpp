// Labels on Win32: windows of their own that draw their text on whatever the form shows beneath.
#include <windows.h>

#include "../form.h"
#include "../label.h"
#include "peer.h"

namespace {

using namespace win32backend;

UINT TextFormat(const TLabel& label) {
  return DT_LEFT | DT_TOP | DT_EXPANDTABS | (label.WordWrap ? DT_WORDBREAK : DT_SINGLELINE);
}

LRESULT CALLBACK LabelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (CommonMessage(window, message, wParam, lParam, result)) return result;
  auto* label = dynamic_cast<TLabel*>(ControlOf(window));
  if (message == WM_PAINT && label && label->GetPeer()) {
    PaintBuffered(window, [&](HDC dc, const RECT& client) {
      // Transparent: the form's face and bevels show through around the letters.
      PaintParentBackground(window, dc);
      HGDIOBJ old = SelectObject(dc, label->GetPeer()->font);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, ToColorRef(label->EffectiveFont().Color));
      RECT r = client;
      const std::wstring text = Text(label->Caption());
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, TextFormat(*label));
      SelectObject(dc, old);
    });
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

TTextExtent TextExtent(const TFont& font, const std::string& text) {
  // Measured at the screen's scale, then counted back in form pixels, rounded up, so that
  // a label sized to its text never cuts it off whatever the scale.
  HDC dc = GetDC(nullptr);
  HFONT f = MakeFont(font);
  HGDIOBJ old = SelectObject(dc, f);
  RECT r{0, 0, 0, 0};
  const std::wstring w = Text(text);
  DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_LEFT | DT_TOP);
  SelectObject(dc, old);
  DeleteObject(f);
  ReleaseDC(nullptr, dc);
  const int dpi = Dpi();
  return {(static_cast<int>(r.right) * 96 + dpi - 1) / dpi, (static_cast<int>(r.bottom) * 96 + dpi - 1) / dpi};
}

void TLabel::CreatePeer() {
  RegisterClassOnce(L"TLabel", LabelProc);
  peer_ = new Peer;
  peer_->window = CreateWindowExW(0, L"TLabel", Text(caption_).c_str(), WS_CHILD, 0, 0, 0, 0,
                                  Parent()->GetPeer()->window, nullptr, Instance(), this);
}

void TLabel::SyncPeer() {
  TControl::SyncPeer();
  // The window's own text is the caption, so that whoever reads the window reads the label.
  if (peer_->window) SetWindowTextW(peer_->window, Text(caption_).c_str());
}
