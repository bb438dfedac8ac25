// The screen object on Qt: the primary screen, counted in device pixels.
#include <QGuiApplication>
#include <QScreen>
#include <qpa/qplatformscreen.h>

#include "../screen.h"
#include "layer.h"

namespace {
TScreen instance;

// The platform's own rectangle is in device pixels, exactly as the display counts them;
// Qt's logical one is rounded to whole logical pixels and cannot be scaled back exactly
// when the scale is fractional.
QRect Device() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || !screen->handle()) return {};
  QRect g = screen->handle()->geometry();
  // On Wayland, Qt rounds a fractional scale and the platform's rectangle with it; the
  // output's current mode is the exact size.
  if (const QSize device = qtbackend::OutputDeviceSize(screen); !device.isEmpty()) g.setSize(device);
  return g;
}
}  // namespace

TScreen* Screen = &instance;

TRect TScreen::Bounds() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QRect g = screen->geometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

int TScreen::Left() const { return Device().x(); }
int TScreen::Top() const { return Device().y(); }
int TScreen::Width() const { return Device().width(); }
int TScreen::Height() const { return Device().height(); }
