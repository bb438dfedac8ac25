// The application object on Qt: the QApplication, the application window and the error box.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QPixmap>
#include <QMessageBox>
#include <QWindow>

#include "../application.h"
#include "../resource.h"
#include "peer.h"

namespace {
QApplication* app = nullptr;
QWindow* applicationWindow = nullptr;
}  // namespace

void TApplication::StartDesktop() {
  if (app) return;
  // The desktop calls beside the toolkit choose Wayland when the session names a compositor
  // and X11 otherwise; the toolkit must speak to the same desktop.
  const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  qputenv("QT_QPA_PLATFORM", wayland ? "wayland" : "xcb");
  // Windows that are overlays of the compositor's layer shell get no shell surface from Qt.
  if (wayland) qputenv("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT", "1");
  // The program takes no command line: Qt sees only the program's name.
  static int argc = 1;
  static char name[] = "vorlix";
  static char* argv[] = {name, nullptr};
  app = new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // The forms are laid out in MS Sans Serif. Wine's free drawing of that face (Debian's
  // fonts-wine) keeps them exactly as designed, but fontconfig does not list it.
  for (const char* path : {"/usr/share/wine/fonts/ms_sans_serif.ttf", "/usr/local/share/wine/fonts/ms_sans_serif.ttf"})
    if (QFile::exists(path)) {
      qtbackend::classicFace = QFontDatabase::addApplicationFont(path) >= 0;
      break;
    }
  // As on Windows, the first icon the executable carries is the program's icon, and every
  // window shows it in its title bar and in task lists.
  for (const TResource* r = EmbeddedResources; r->name; ++r) {
    const std::string_view name = r->name;
    if (name.size() < 4 || name.substr(name.size() - 4) != ".ico") continue;
    QPixmap icon;
    if (icon.loadFromData(r->data, static_cast<uint>(r->size), "ICO")) QApplication::setWindowIcon(QIcon(icon));
    break;
  }
  applicationWindow = new QWindow();
  applicationWindow->setTitle(qtbackend::Text(title_));
  applicationWindow->create();
}

void TApplication::StopDesktop() {
  delete applicationWindow;
  applicationWindow = nullptr;
  delete app;
  app = nullptr;
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  if (applicationWindow) applicationWindow->setTitle(qtbackend::Text(title_));
}

WindowHandle TApplication::Handle() const {
  return applicationWindow ? static_cast<WindowHandle>(applicationWindow->winId()) : 0;
}

void TApplication::HandleMessage() {
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  // Without QApplication::exec, objects that Qt deletes later (tooltips) need a nudge.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TApplication::Quit() {
  // Wake a loop that is waiting for events, so that it sees the application has ended.
  if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

void TApplication::ShowErrorBox(const std::string& message) {
  QMessageBox box(QMessageBox::Critical, qtbackend::Text(title_), qtbackend::Text(message), QMessageBox::Ok);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  PrepareWindow(static_cast<WindowHandle>(box.winId()));
  box.exec();
}
