// Labels on Win32: windows of their own that draw their text on whatever the form shows beneath.
#include <windows.h>

#include <string>
#include <vector>

#include "../form.h"
#include "../label.h"
#include "peer.h"

namespace {

using namespace win32backend;

// The lines a wrapped caption takes at `width`: as many words on each line as fit, the
// space between two lines not counted, and a word wider than the line on a line of its own.
// Done here rather than by DrawText, whose breaking differs between systems by that space.
std::vector<std::wstring> WrapLines(HDC dc, const std::wstring& text, int width) {
  auto extent = [dc](const std::wstring& s) {
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
    return static_cast<int>(size.cx);
  };
  std::vector<std::wstring> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring paragraph = text.substr(start, end - start);
    if (!paragraph.empty() && paragraph.back() == L'\r') paragraph.pop_back();
    std::wstring line;
    std::size_t at = 0;
    do {
      const std::size_t space = paragraph.find(L' ', at);
      const std::wstring word = paragraph.substr(at, space == std::wstring::npos ? std::wstring::npos : space - at);
      const std::wstring longer = line.empty() ? word : line + L' ' + word;
      if (!line.empty() && extent(longer) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = longer;
      }
      at = space == std::wstring::npos ? paragraph.size() + 1 : space + 1;
    } while (at <= paragraph.size());
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

void DrawCaption(const TLabel& label, HDC dc, const RECT& client) {
  const std::wstring text = Text(label.Caption());
  if (!label.WordWrap) {
    RECT r = client;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_EXPANDTABS);
    return;
  }
  TEXTMETRICW metrics;
  GetTextMetricsW(dc, &metrics);
  int y = client.top;
  for (const std::wstring& line : WrapLines(dc, text, client.right - client.left)) {
    RECT r{client.left, y, client.right, y + metrics.tmHeight};
    DrawTextW(dc, line.c_str(), static_cast<int>(line.size()), &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_EXPANDTABS);
    y += metrics.tmHeight;
    if (y >= client.bottom) break;
  }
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
      DrawCaption(*label, dc, client);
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
