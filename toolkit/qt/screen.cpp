// The screen object on Qt: the primary screen, counted in device pixels.
#include <QGuiApplication>
#include <QScreen>
#include <qpa/qplatformscreen.h>

#include "../application.h"
#include "../screen.h"

namespace {
TScreen instance;

// The platform's own rectangle is in device pixels, exactly as the display counts them;
// Qt's logical one is rounded to whole logical pixels and cannot be scaled back exactly
// when the scale is fractional.
QRect Device() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || !screen->handle()) return {};
  QRect g = screen->handle()->geometry();
  // The size is the one the desktop gave when the program connected, where it gave one: the
  // size the grab reads. On Wayland, Qt rounds a fractional scale and the platform's
  // rectangle with it, where the output's current mode is the exact size.
  if (const TDesktop& desktop = Application->Desktop(); desktop.PrimaryWidth > 0 && desktop.PrimaryHeight > 0)
    g.setSize(QSize(desktop.PrimaryWidth, desktop.PrimaryHeight));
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
