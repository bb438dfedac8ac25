// The application object on Qt: the QApplication, the application window and the error box.
#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QMessageBox>
#include <QWindow>
#include <fontconfig/fontconfig.h>

#include <map>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "../application.h"
#include "../formfile.h"
#include "../picture.h"
#include "../resource.h"
#include "environment.h"
#include "lost.h"
#include "native.h"
#include "peer.h"
#include "primary.h"
#include "x11.h"

namespace {
QApplication* app = nullptr;
QWindow* applicationWindow = nullptr;
QtMessageHandler qtHandler = nullptr;

// Qt's remarks about the session it finds (some of them sent as critical) are not the
// program's to print: it reports nothing beyond the toolkit's error box. Only what ends
// the process still gets through, unless it is Qt's word on a desktop that went away (its
// connection broke, or it could not connect at its start): the program's line stands for that.
void KeepQuiet(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (qtbackend::DesktopLost()) qtbackend::EndForLostDesktop();
  if (type == QtFatalMsg && qtHandler) qtHandler(type, context, message);
}

// A key held down repeats into whatever window has the focus, even one that appeared
// after the key went down: the Return that ended one window would close the next one
// unseen. A repeat reaches a window only when the key went down in that window.
class HeldKeys : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    const auto type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !target->isWidgetType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const QWidget* window = static_cast<QWidget*>(target)->window();
    if (type == QEvent::KeyRelease) {
      released_[key->key()] = key->timestamp();
      return false;
    }
    // The server repeats a key as a release and a press at the same moment; Qt marks
    // them, but only when it sees both at once. Synthetic keyboards (a virtual keyboard on
    // Wayland) may stamp every event with zero, which says nothing about repeating.
    const auto last = released_.find(key->key());
    const bool repeat = key->isAutoRepeat() ||
                        (last != released_.end() && key->timestamp() != 0 && last->second == key->timestamp());
    if (!repeat) {
      wentDownIn_[key->key()] = window;
      return false;
    }
    const auto down = wentDownIn_.find(key->key());
    return down == wentDownIn_.end() || down->second != window;
  }

 private:
  std::map<int, quint64> released_;         // when each key was last let go
  std::map<int, const QWidget*> wentDownIn_;  // the window each key last went down in
};

// Qt takes any number for its scale factor, and at some (zero, below zero, not a number,
// far too small or too large) it makes no window and never says so: the program would hide
// the panel and show nothing; far out, it makes each window a speck, or one so large that
// drawing it takes gigabytes. The windows are at most 456 x 293 logical pixels and at least
// 358 x 267: from 1/16 to 16 times that, each is at least 16 pixels high and takes at most
// some 140 MB to draw. A setting that Qt cannot read as a number it ignores itself.
void CheckScaleFactor() {
  if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) return;
  const QByteArray setting = qgetenv("QT_SCALE_FACTOR");
  bool number = false;
  const double factor = setting.toDouble(&number);
  if (number && !(factor >= 1.0 / 16 && factor <= 16))
    throw Exception("QT_SCALE_FACTOR " + Excerpt(setting.toStdString()) +
                    " is no scale the windows can be shown at; it must be from 1/16 to 16");
}

// Starts Qt on the desktop the program connected to. What the environment tells Qt holds
// only while it starts; then what was there is put back.
void StartQt(int& argc, char** argv, bool wayland) {
  using qtbackend::ScopedVariable;
  std::vector<std::unique_ptr<ScopedVariable>> settings;
  settings.push_back(std::make_unique<ScopedVariable>("QT_QPA_PLATFORM", wayland ? "wayland" : "xcb"));
  // Without a session bus, libdbus would start one for Qt's accessibility bridge
  // (dbus-launch --autolaunch), which writes files and outlives the program. An address
  // that leads nowhere keeps it from trying; a session bus that exists is used as it is.
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
    settings.push_back(std::make_unique<ScopedVariable>("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-session-bus"));
  // Without a runtime folder, Qt makes one of its own in the temporary folder. Both point
  // at a file that cannot hold a folder, so that the look-up finds nothing and makes nothing.
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    settings.push_back(std::make_unique<ScopedVariable>("XDG_RUNTIME_DIR", "/dev/null"));
    settings.push_back(std::make_unique<ScopedVariable>("TMPDIR", "/dev/null"));
  }
  app = new QApplication(argc, argv);
  // The accessibility bridge looks for the session bus once, when first asked; it is asked
  // now, while the settings above hold. Programs the user starts from here (a link's
  // opener) get the environment as it was: Qt reads its platform's name only as it starts.
  QAccessible::isActive();
  app->installEventFilter(new HeldKeys(app));
}

}  // namespace

void TApplication::StartDesktop() {
  if (app) return;
  CheckScaleFactor();
  // The desktop calls beside the toolkit chose the desktop when the program connected; the
  // toolkit speaks to the same one.
  const bool wayland = desktop_.Kind == TDesktop::dkWayland;
  // Windows that are overlays of the compositor's layer shell get no shell surface from Qt.
  // Qt reads this whenever it asks whether such a window shows, so it holds for the whole
  // run; a link's opener is started with the environment the program was started with.
  if (wayland) qputenv("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT", "1");
  // The program takes no command line: Qt sees only the program's name.
  static int argc = 1;
  static char name[] = "vorlix";
  static char* argv[] = {name, nullptr};
  qtHandler = qInstallMessageHandler(KeepQuiet);
  if (!wayland) qtbackend::WatchForLostDesktop(lostLine_, lost_);
  StartQt(argc, argv, wayland);
  if (xcb_connection_t* x11 = qtbackend::QtConnection()) qtbackend::WatchQtConnection(x11);
  // Fontconfig reads its configuration, some seventy files, when Qt first asks for a font;
  // that is read on another core while the rest of the start goes on here.
  struct Fonts {
    std::thread thread;
    void Wait() {
      if (thread.joinable()) thread.join();
    }
    ~Fonts() { Wait(); }
  } fonts;
  try {
    fonts.thread = std::thread([] { FcInit(); });
  } catch (const std::system_error&) {
  }
  qtbackend::FollowDesktopPrimary(desktop_.PrimaryOutput);
  QApplication::setQuitOnLastWindowClosed(false);
  // As on Windows, the first icon the executable carries is the program's icon, and every
  // window shows it in its title bar and in task lists. The toolkit's own decoder reads it:
  // Qt's would first look through every image plugin it has.
  try {
    const std::unique_ptr<TBitmap> picture = DecodeIconFile(ResourceBytes("vorlix.ico"));
    bool opaque = false;
    const QImage image = qtbackend::ToQImage(*picture, /*transparent=*/false, opaque);
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
  } catch (const Exception&) {
    // A broken build's icon: the windows go without one.
  }
  applicationWindow = new QWindow();
  applicationWindow->setTitle(qtbackend::Text(title_));
  applicationWindow->create();
  // The flip screen's way to its window is made ready while the forms are made.
  qtbackend::PrepareNativePainting();
  fonts.Wait();
  // The forms are laid out in MS Sans Serif. Wine's free drawing of that face (Debian's
  // fonts-wine) keeps them exactly as designed, but fontconfig does not list it.
  for (const char* path : {"/usr/share/wine/fonts/ms_sans_serif.ttf", "/usr/local/share/wine/fonts/ms_sans_serif.ttf"})
    if (QFile::exists(path)) {
      qtbackend::classicFace = QFontDatabase::addApplicationFont(path) >= 0;
      break;
    }
}

void TApplication::StopDesktop() {
  qtbackend::WatchQtConnection(nullptr);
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
