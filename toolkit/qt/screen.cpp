// The screen object on Qt: the primary screen, counted in device pixels.
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "../screen.h"

namespace {
TScreen instance;

QRect Primary() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QRect g = screen->geometry();
  const double d = screen->devicePixelRatio();
  return QRect(static_cast<int>(std::lround(g.x() * d)), static_cast<int>(std::lround(g.y() * d)),
               static_cast<int>(std::lround(g.width() * d)), static_cast<int>(std::lround(g.height() * d)));
}
}  // namespace

TScreen* Screen = &instance;

int TScreen::Left() const { return Primary().x(); }
int TScreen::Top() const { return Primary().y(); }
int TScreen::Width() const { return Primary().width(); }
int TScreen::Height() const { return Primary().height(); }
