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
// Takes the role away again, before the window is hidden.
void LeaveLayer(QWidget* widget);

}  // namespace qtbackend
