// The screen object on Qt: the primary screen, counted in device pixels.
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "../screen.h"
#include "layer.h"

namespace {
TScreen instance;
}  // namespace

TRect TScreen::Bounds() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QRect g = screen->geometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

namespace {
// Qt keeps a screen's corner in device pixels and scales only its size.
TRect Primary() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const TRect b = Screen->Bounds();
  if (const QSize device = qtbackend::OutputDeviceSize(screen); !device.isEmpty())
    return {b.Left, b.Top, device.width(), device.height()};
  const double d = screen->devicePixelRatio();
  return {b.Left, b.Top, static_cast<int>(std::lround(b.Width * d)), static_cast<int>(std::lround(b.Height * d))};
}
}  // namespace

TScreen* Screen = &instance;

int TScreen::Left() const { return Primary().Left; }
int TScreen::Top() const { return Primary().Top; }
int TScreen::Width() const { return Primary().Width; }
int TScreen::Height() const { return Primary().Height; }
