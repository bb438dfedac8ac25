// Following the desktop's primary output: Wayland itself has none, and Qt takes the first.
#include "primary.h"

#include <QGuiApplication>
#include <QScreen>
#include <qpa/qplatformscreen.h>
#include <qpa/qwindowsysteminterface.h>

namespace qtbackend {

void FollowDesktopPrimary(const std::string& name) {
  if (name.empty() || QGuiApplication::platformName() != QLatin1String("wayland")) return;
  const QString wanted = QString::fromStdString(name);
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->name() == wanted && screen != QGuiApplication::primaryScreen() && screen->handle()) {
      QWindowSystemInterface::handlePrimaryScreenChanged(screen->handle());
      return;
    }
}

}  // namespace qtbackend
