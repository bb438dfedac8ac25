// Forms as overlays of the compositor's layer shell, on Wayland desktops that offer one.
#pragma once

#include <QSize>

class QScreen;
class QWidget;

namespace qtbackend {

// On Wayland, where Qt takes the first output for the primary screen, makes the output that
// the desktop itself calls primary (GNOME's) Qt's primary screen, which every form and the
// screen object follow.
void FollowDesktopPrimary();

// True on a Wayland desktop whose compositor offers layer-shell overlays; the forms are then
// overlays, above every panel and off every task list.
bool LayerShell();
// The current mode of the output that `screen` stands for, in device pixels; empty off
// Wayland. Qt itself knows only whole-number scales and rounds fractional ones.
QSize OutputDeviceSize(const QScreen* screen);
// Gives `widget`'s window the overlay role on the primary output, before it is shown: either
// covering the whole output, its picture of `device` pixels one to one on the output's own
// pixels, or centred at its own size.
void PlaceOnLayer(QWidget* widget, bool cover, QSize device);
// How a cover of `device` pixels is laid onto an output whose logical size is `logical` on a
// wlroots compositor at a fractional scale (`stated` where the compositor states it, else 0):
// the logical size to give the surface, and the device pixels that the compositor then fills
// with it from the output's top-left corner (at least `device`; what lies past it is off the
// output). Empty where the scale cannot be told for certain.
struct CoverFit {
  QSize logical, device;
};
CoverFit FitCover(QSize device, QSize logical, double stated);
// Takes the role away again, before the window is hidden.
void LeaveLayer(QWidget* widget);

// On Wayland desktops without layer-shell that offer GTK's shell extension (GNOME), marks
// `widget`'s window, just shown, as a modal dialog: the compositor then centres it on the
// output and keeps it above ordinary windows, where a program cannot place its own window.
void MarkAsDialog(QWidget* widget);
// Forgets the mark, before the window is hidden.
void UnmarkDialog(QWidget* widget);

}  // namespace qtbackend
