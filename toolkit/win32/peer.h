// What the Win32 backend keeps beside each control, and the helpers every control uses.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "../control.h"

class TBevel;

struct TControl::Peer {
  // Null for a control that only draws on its form, such as a bevel.
  HWND window = nullptr;
  // The control's font at the screen's scale, owned by the peer.
  HFONT font = nullptr;

  // Forms only: the form's tooltip window, the control that had the focus when the form
  // last lost the activation, and what a modal showing changed.
  HWND tooltip = nullptr;
  HWND focus = nullptr;
  bool modal = false;
  std::vector<HWND> disabled;
  HWND previousActive = nullptr;

  // Images only: the picture with its transparency as premultiplied 32-bit pixels.
  HBITMAP alpha = nullptr;
};

namespace win32backend {

HINSTANCE Instance();
// The hidden application window that owns every form.
HWND ApplicationWindow();

// The program's strings are single-byte in the ANSI code page 1252.
std::wstring Text(const std::string& s);
char CharFromWide(wchar_t c);

// Device pixels per inch on the primary monitor, and form pixels (96 to the inch) scaled to it.
int Dpi();
int Scale(int formPixels);
// The control's place in its form's client area, in device pixels.
RECT DeviceRect(const TControl& control);

HFONT MakeFont(const TFont& font);
COLORREF ToColorRef(TColor color);
HCURSOR ToCursor(TCursor cursor);

// Registers a window class of the program's own once; a null cursor leaves the pointer
// to WM_SETCURSOR.
void RegisterClassOnce(const wchar_t* name, WNDPROC proc, HICON icon = nullptr);
// The windows the backend made, and the controls they stand for.
void Register(HWND window, TControl* control);
void Unregister(HWND window);
TControl* ControlOf(HWND window);
TForm* FormOf(HWND window);

// Window procedures of the backend's own control classes start with this; it handles the
// pointer and the click, and stores the control on WM_NCCREATE.
bool CommonMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
// Paints through a memory bitmap, so that a control never flickers while it is drawn.
void PaintBuffered(HWND window, const std::function<void(HDC dc, const RECT& client)>& paint);
// Paints what the form shows beneath `child` (its face and its bevels) into `dc`, which
// holds the child's client area: what a transparent control draws on.
void PaintParentBackground(HWND child, HDC dc);
// Draws the form's own face and its window-less controls; `dc` has the form's coordinates.
void PaintForm(TForm& form, HDC dc);
void PaintBevel(const TBevel& bevel, HDC dc);

// Disables the thread's visible, enabled top-level windows except `except`, as a modal
// window or message box does, and gives the list back for re-enabling.
std::vector<HWND> DisableThreadWindows(HWND except);
void EnableWindows(const std::vector<HWND>& windows);

// Called for every message before it is dispatched: true when the backend took it
// (dialog keys, Tab, accelerators and key presses).
bool PreTranslate(MSG& message);
// Keeps the default-button look on the focused button, or else on the Default button.
void UpdateDefaultButtons();

}  // namespace win32backend
