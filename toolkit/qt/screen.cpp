// The screen object on Qt: the primary screen, counted in device pixels.
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "../screen.h"

namespace {
TScreen instance;

// Qt keeps a screen's corner in device pixels and scales only its size.
QRect Primary() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QRect g = screen->geometry();
  const double d = screen->devicePixelRatio();
  return QRect(g.x(), g.y(), static_cast<int>(std::lround(g.width() * d)),
               static_cast<int>(std::lround(g.height() * d)));
}
}  // namespace

TRect TScreen::Bounds() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QRect g = screen->geometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

TScreen* Screen = &instance;

int TScreen::Left() const { return Primary().x(); }
int TScreen::Top() const { return Primary().y(); }
int TScreen::Width() const { return Primary().width(); }
int TScreen::Height() const { return Primary().height(); }
