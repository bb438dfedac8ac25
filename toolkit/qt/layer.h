// Forms as overlays of the compositor's layer shell, on Wayland desktops that offer one.
#pragma once

#include <QSize>

class QWidget;

namespace qtbackend {

// True on a Wayland desktop whose compositor offers layer-shell overlays; the forms are then
// overlays, above every panel and off every task list.
bool LayerShell();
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

}  // namespace qtbackend
