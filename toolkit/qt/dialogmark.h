// Boxes marked as dialogs through GTK's shell extension, on Wayland desktops without layer-shell.
#pragma once

class QWidget;

namespace qtbackend {

// On Wayland desktops without layer-shell that offer GTK's shell extension (GNOME), marks
// `widget`'s window, just shown, as a modal dialog: the compositor then centres it on the
// output and keeps it above ordinary windows, where a program cannot place its own window.
void MarkAsDialog(QWidget* widget);
// Forgets the mark, before the window is hidden.
void UnmarkDialog(QWidget* widget);

}  // namespace qtbackend
