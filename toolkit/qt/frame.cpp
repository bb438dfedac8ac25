// A dialog form's frame on X11, through the Motif window manager hints on Qt's own connection.
#include "frame.h"

#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>

#include "x11.h"

namespace qtbackend {

namespace {

// The Motif hints' fields and bits, as every window manager that reads them knows them.
constexpr std::uint32_t HintsFunctions = 1, HintsDecorations = 2;
constexpr std::uint32_t FunctionMove = 4, FunctionClose = 32;
constexpr std::uint32_t DecorationBorder = 2, DecorationTitle = 8, DecorationMenu = 16;

}  // namespace

void AskFixedDialogFrame(QWidget* window) {
  xcb_connection_t* c = QtConnection();
  if (!c || !window) return;
  const xcb_atom_t hintsAtom = xserver::InternAtom(c, "_MOTIF_WM_HINTS");
  if (hintsAtom == XCB_ATOM_NONE) return;
  // Flags, functions, decorations, input mode, status.
  const std::uint32_t hints[5] = {HintsFunctions | HintsDecorations, FunctionMove | FunctionClose,
                                  DecorationBorder | DecorationTitle | DecorationMenu, 0, 0};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), hintsAtom, hintsAtom,
                      32, 5, hints);
  xcb_flush(c);
}

void SyncWithServer() {
  if (xcb_connection_t* c = QtConnection()) xserver::Sync(c);
}

void TakeInputFocus(QWindow* window) {
  xcb_connection_t* c = QtConnection();
  if (!c || !window) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xserver::Reply focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  const bool elsewhere = focus && focus->focus != id;
  if (!elsewhere) return;
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
  xcb_flush(c);
}

}  // namespace qtbackend
