// The screen object on Qt: the primary screen, counted in device pixels.
#include <QGuiApplication>
#include <QScreen>
#include <qpa/qplatformscreen.h>

#include "../screen.h"

namespace {
TScreen instance;

// The platform's own rectangle is in device pixels, exactly as the display counts them;
// Qt's logical one is rounded to whole logical pixels and cannot be scaled back exactly
// when the scale is fractional.
QRect Device() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || !screen->handle()) return {};
  return screen->handle()->geometry();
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
