// Watching the form that covers the screen: the desktop taking its place away, and the keys it must not get.
#pragma once

#include <functional>

class QWidget;

namespace qtbackend {

// Watches `widget`, the window of a form that covers the screen and has just been shown,
// until StopWatchingPlace. Once the window has been seen in its place, `lost` runs once,
// from the event loop, when the desktop takes that place away: the window unmapped,
// minimised or hidden by "show desktop", another window put above it, its screen gone, or,
// on Wayland, the window no longer the active one (the compositor's overview or switcher).
// A window the window manager leaves alone also raises itself above windows mapped after it
// (banners that no window manager stacks) and holds the keyboard and pointer while it shows,
// as screen lockers do, so that the desktop's own keys (its overview, its switcher) cannot
// draw over it.
void WatchPlace(QWidget* widget, std::function<void()> lost);
// Stops watching and lets go of the keyboard and pointer; before the window is hidden.
void StopWatchingPlace(QWidget* widget);

}  // namespace qtbackend
