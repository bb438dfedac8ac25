// A dialog form on X11: what the window manager is told it may do with the window, and the focus it leaves behind.
#pragma once

class QWidget;
class QWindow;

namespace qtbackend {

// Tells the window manager that `window`, not yet mapped, may be moved and closed but
// never resized, minimised or maximised, with a title and a close box on its frame. Qt's
// own hints for a dialog allow resizing. Nothing happens off X11.
void AskFixedDialogFrame(QWidget* window);
// Waits until the X server has handled every request Qt has sent; what another connection
// sends from then on comes after them. Nothing happens off X11.
void SyncWithServer();
// Gives `window` the keyboard focus itself, should the X server say that another window
// holds it, without asking the window manager. Nothing happens off X11.
void TakeInputFocus(QWindow* window);

}  // namespace qtbackend
