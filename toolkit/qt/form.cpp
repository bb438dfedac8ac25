// Forms on Qt: top-level widgets, their frames, and the events the toolkit handles itself.
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <qpa/qplatformwindow.h>

#include "../application.h"
#include "../form.h"
#include "../screen.h"
#include "banners.h"
#include "frame.h"
#include "dialogmark.h"
#include "image.h"
#include "layer.h"
#include "native.h"
#include "peer.h"
#include "place.h"

namespace {

class FormWidget : public QWidget {
 public:
  explicit FormWidget(TForm* form) : form_(form) {}

  // Asks that the window, frame included, be centred on `area` once the window manager has
  // framed it. Where the frame is drawn depends on the window manager (some place the frame
  // where the client was asked to be), so the frame is measured, not foretold.
  void CentreFrameOn(const QRect& area) {
    centre_ = area;
    recentred_ = 0;
    looks_ = 0;
    held_ = 0;
    placedWith_ = QMargins();
    // Window managers frame a window in their own time and say nothing to the toolkit when
    // they have, so the frame is looked at again every little while until it is in place.
    if (!watch_) {
      watch_ = new QTimer(this);
      watch_->setInterval(40);
      QObject::connect(watch_, &QTimer::timeout, this, [this] { Recentre(true); });
    }
    watch_->start();
    // Shown before, the frame is known: the window goes straight to its place.
    if (const QMargins m = Frame(); !m.isNull()) setGeometry(QRect(CentredPlace(area, m), size()));
  }

  // From this showing on, the form is closed, as its close box would close it, when
  // something other than the program takes its window off the screen (the window manager's
  // minimise, "show desktop", another program): kept off the taskbar, the window could not
  // be brought back, and the program would go on with nothing to show. Only on X11, where
  // the window manager says so by unmapping the window or marking it minimised.
  void CloseWhenTakenAway(bool on) {
    closesWhenTakenAway_ = on && QGuiApplication::platformName() == QLatin1String("xcb");
    mapped_ = false;
    QWindow* window = windowHandle();
    if (!closesWhenTakenAway_ || !window || window == watched_) return;
    watched_ = window;
    window->installEventFilter(this);
    QObject::connect(window, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
      if (state == Qt::WindowMinimized) LookWhetherTakenAway();
    });
    takenAway_ = new QTimer(this);
    takenAway_->setSingleShot(true);
    // A window manager that frames a shown window anew (one that replaces another) unmaps
    // and maps it again at once; only a window that stays off the screen is taken away.
    takenAway_->setInterval(250);
    QObject::connect(takenAway_, &QTimer::timeout, this, [this] {
      const QWindow* window = windowHandle();
      if (!closesWhenTakenAway_ || !isVisible() || !window) return;
      if (window->isExposed() && !(window->windowStates() & Qt::WindowMinimized)) return;
      closesWhenTakenAway_ = false;
      Application->Guard([this] { form_->Close(); });
    });
  }

 protected:
  bool event(QEvent* event) override {
    const QEvent::Type type = event->type();
    if (!centre_.isNull() && (type == QEvent::Move || type == QEvent::Resize)) Recentre(false);
    return QWidget::event(event);
  }

  bool eventFilter(QObject* object, QEvent* event) override {
    if (object == watched_ && event->type() == QEvent::Expose && closesWhenTakenAway_) {
      // Only a window that has been on the screen in this showing can be taken off it.
      if (watched_->isExposed())
        mapped_ = true;
      else if (mapped_)
        LookWhetherTakenAway();
    }
    return QWidget::eventFilter(object, event);
  }

  void closeEvent(QCloseEvent* event) override {
    // The toolkit decides what closing means (hide, end the modal loop, end the program).
    event->ignore();
    Application->Guard([this] { form_->Close(); });
  }

  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    bool taken = false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      const int vk = key == Qt::Key_Escape ? vkEscape : vkReturn;
      Application->Guard([&] { taken = form_->DialogKey(vk); });
    }
    // Only keys that type a character make a key press; Shift, arrows and the like do not.
    const QString text = event->text();
    if (!taken && !text.isEmpty()) {
      const QByteArray latin1 = text.toLatin1();
      Application->Guard([&] { form_->KeyPress(latin1.isEmpty() ? '?' : latin1[0]); });
    }
    event->accept();
  }

  void resizeEvent(QResizeEvent*) override {
    for (TComponent* c : form_->Components())
      if (auto* control = dynamic_cast<TControl*>(c); control && control->Align == alClient) control->Changed();
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      Application->Guard([this] { form_->Click(); });
  }

  // A form that paints itself straight into its window has no paint engine of Qt's; Qt
  // hands the whole window's exposures to the form, which passes them to its one control.
  QPaintEngine* paintEngine() const override { return nullptr; }

  void paintEvent(QPaintEvent* event) override {
    if (!testAttribute(Qt::WA_PaintOnScreen)) return;
    for (QObject* child : children())
      if (auto* control = qobject_cast<QWidget*>(child); control && control->isVisible())
        qtbackend::PaintControlNatively(control, event->rect().translated(-control->pos()).intersected(control->rect()));
  }

 private:
  void Done() {
    centre_ = QRect();
    looks_ = 0;
    if (watch_) watch_->stop();
  }

  // The frame's edges as they are now; null while the window manager has not framed the
  // window yet.
  QMargins Frame() const {
    const QWindow* window = windowHandle();
    if (!window) return {};
    const QMargins m = window->frameMargins();
    const auto plausible = [](int v) { return v >= 0 && v < 200; };
    if (!plausible(m.left()) || !plausible(m.top()) || !plausible(m.right()) || !plausible(m.bottom())) return {};
    return m;
  }

  // Where the client goes for a frame of edges `m` to be centred on `area`.
  QPoint CentredPlace(const QRect& area, const QMargins& m) const {
    const QSize outer = size().grownBy(m);
    return {area.x() + (area.width() - outer.width()) / 2 + m.left(),
            area.y() + (area.height() - outer.height()) / 2 + m.top()};
  }

  // `tick` is a look of the timer's; the others come from the window's own moves, the
  // toolkit's echo of its own request among them.
  void Recentre(bool tick) {
    // Looked at for a few seconds: a window manager that frames nothing leaves the window
    // where the toolkit put it.
    if (centre_.isNull() || ++looks_ > 75) return Done();
    if (!isVisible()) return;
    const QMargins m = Frame();
    if (m.isNull()) return;
    const QPoint off = CentredPlace(centre_, m) - geometry().topLeft();
    if (off.isNull()) {
      if (tick) ++held_;
      placedWith_ = m;
      return;
    }
    // A window manager may still be framing when the frame is first measured: i3 puts the
    // client in the frame's corner first and only then in its place inside, so the frame
    // shows no left or top edge for a moment. So the watch goes on for its few seconds,
    // and a frame that measures otherwise than the place was worked out for moves the
    // window again. Once the place has held for longer than a hand takes to reach for the
    // title bar, a move with the frame unchanged is the user's, and the window stays there.
    if (held_ >= 10 && m == placedWith_) return;
    held_ = 0;
    // A window manager that puts the frame, not the client, where the client was asked to
    // be is answered by asking again, off by what it added; then the client is in place.
    if (++recentred_ > 3) return Done();
    setGeometry(QRect(geometry().topLeft() + off, size()));
  }

  void LookWhetherTakenAway() {
    if (closesWhenTakenAway_ && isVisible() && takenAway_ && !takenAway_->isActive()) takenAway_->start();
  }

  TForm* form_;
  bool closesWhenTakenAway_ = false;
  bool mapped_ = false;
  QPointer<QWindow> watched_;
  QTimer* takenAway_ = nullptr;
  QRect centre_;
  int recentred_ = 0;
  int looks_ = 0;
  int held_ = 0;
  QMargins placedWith_;
  QTimer* watch_ = nullptr;
};

// Gives the focus back to the window a box came from, once the box has closed. Some
// window managers (xfwm4) hand the focus to another program's window a moment after the
// box has gone, so a loss of the focus in the moment that follows is answered by asking
// for it again, once.
void TakeFocusBack(QWindow* owner) {
  static QPointer<QWindow> target;
  static QElapsedTimer since;
  static bool watching = false;
  if (!watching) {
    watching = true;
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive || !target || !since.isValid()) return;
      if (!since.hasExpired(1000) && target->isVisible()) target->requestActivate();
      since.invalidate();
    });
  }
  target = owner;
  since.start();
  owner->requestActivate();
}

}  // namespace

void TForm::CreatePeer() {
  auto* w = new FormWidget(this);
  peer_ = new Peer{w};
  Qt::WindowFlags flags;
  switch (BorderStyle) {
    case bsNone: flags = Qt::Window | Qt::FramelessWindowHint; break;
    case bsDialog:
      flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
      break;
    case bsSingle:
      flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
      break;
    case bsSizeable: flags = Qt::Window; break;
  }
  // A form that fills the screen stays above everything the desktop may draw over a
  // full-screen window (notification banners), for as long as it shows.
  if (FormStyle == fsStayOnTop || CoversScreen()) flags |= Qt::WindowStaysOnTopHint;
  // Where the desktop shows banners even over a full-screen window, the form that fills the
  // screen is one the window manager does not manage; Qt then gives it the keyboard itself.
  if (CoversScreen() && qtbackend::BannersAboveFullScreen()) flags |= Qt::BypassWindowManagerHint;
  // Overlays of the layer shell have no window manager to speak of.
  if (qtbackend::LayerShell()) flags |= Qt::BypassWindowManagerHint;
  w->setWindowFlags(flags);
  w->setWindowTitle(qtbackend::Text(Caption));
  w->setAttribute(Qt::WA_QuitOnClose, false);

  // Controls in stored order, so that later ones lie above earlier ones.
  for (TControl* c : Controls()) {
    c->CreatePeer();
    c->Changed();
  }
  const std::vector<TWinControl*> tabs = TabList();
  for (std::size_t i = 1; i < tabs.size(); ++i)
    QWidget::setTabOrder(tabs[i - 1]->GetPeer()->widget, tabs[i]->GetPeer()->widget);

  // The native window exists from here on, unmapped.
  w->winId();
}

void TForm::SyncPeer() {
  QWidget* w = peer_->widget;
  if (!w) return;
  w->setWindowTitle(qtbackend::Text(Caption));
  w->setFont(qtbackend::ToQFont(Font));
  w->setCursor(qtbackend::ToQCursor(Cursor));
  const QRect place = qtbackend::ToQRect(ScreenRect());
  if (BorderStyle == bsDialog || BorderStyle == bsSingle) w->setFixedSize(place.size());
  w->setGeometry(place);
  // At a fractional scale no rectangle of whole logical pixels is the screen exactly,
  // so the form that covers it is placed in device pixels.
  if (QWindow* window = w->windowHandle(); CoversScreen() && window && window->handle())
    window->handle()->setGeometry(QRect(Screen->Left(), Screen->Top(), Screen->Width(), Screen->Height()));
}

void TForm::ShowPeer(bool modal) {
  if (!peer_) CreatePeer();
  QWidget* w = peer_->widget;
  SyncPeer();
  w->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
  // A modal form belongs to the window that was active when it came up, and stays above
  // it, even when that window is kept above all others.
  QWidget* owner = modal ? QApplication::activeWindow() : nullptr;
  if (owner == w) owner = nullptr;
  if (w->windowHandle()) w->windowHandle()->setTransientParent(owner ? owner->windowHandle() : nullptr);
  // A frameless form that fills the screen is what the desktop calls full screen: it is
  // kept above the desktop's own panels, as it would be on Windows.
  if (CoversScreen())
    w->setWindowState(Qt::WindowFullScreen);
  else
    w->setWindowState(Qt::WindowNoState);
  // A form that is nothing but a picture filling the screen is put into its window straight
  // from the picture's rows; Qt would first paint it into a buffer the size of the screen.
  const std::vector<TControl*> controls = Controls();
  const bool native = CoversScreen() && controls.size() == 1 && controls[0]->Align == alClient &&
                      controls[0]->GetPeer() && qtbackend::PaintsItselfNatively(controls[0]->GetPeer()->widget) &&
                      qtbackend::PaintsNatively();
  w->setAttribute(Qt::WA_PaintOnScreen, native);
  if (controls.size() == 1 && controls[0]->GetPeer()) qtbackend::LetWindowPaint(controls[0]->GetPeer()->widget, native);
  if (Position == poScreenCenter && !CoversScreen() && BorderStyle != bsNone)
    static_cast<FormWidget*>(w)->CentreFrameOn(qtbackend::ToQRect(Screen->Bounds()));
  // A box the desktop hides is closed: nothing else could bring it back.
  static_cast<FormWidget*>(w)->CloseWhenTakenAway(BorderStyle == bsDialog && !CoversScreen());
  // Every time: a window manager drops a window's state when the window is hidden, so
  // what the program sets must be set again before each showing.
  Application->PrepareWindow(static_cast<WindowHandle>(w->winId()));
  if (BorderStyle == bsDialog) qtbackend::AskFixedDialogFrame(w);
  if (qtbackend::LayerShell()) qtbackend::PlaceOnLayer(w, CoversScreen(), QSize(Width, Height));
  w->show();
  // Qt marks a modal window so only as it maps it; the program is told of the window again
  // once the server has the map request, for what can only be changed from then on.
  if (modal) {
    qtbackend::SyncWithServer();
    Application->PrepareWindow(static_cast<WindowHandle>(w->winId()));
  }
  // Where the toolkit cannot place a centred box itself, the desktop is told it is a dialog.
  if (Position == poScreenCenter && !CoversScreen()) qtbackend::MarkAsDialog(w);
  w->raise();
  w->activateWindow();
  if (CoversScreen() && !modal) qtbackend::WatchPlace(w, [this] { Application->Guard([this] { PlaceLost(); }); });
  if (TControl* first = FirstTabStop(); first && first->GetPeer() && first->GetPeer()->widget)
    first->GetPeer()->widget->setFocus(Qt::ActiveWindowFocusReason);
}

void TForm::HidePeer() {
  if (!peer_ || !peer_->widget) return;
  QWidget* w = peer_->widget;
  QWindow* owner = w->windowHandle() ? w->windowHandle()->transientParent() : nullptr;
  qtbackend::StopWatchingPlace(w);
  qtbackend::LeaveLayer(w);
  qtbackend::UnmarkDialog(w);
  // The window the box came from has the focus before the box goes: a window manager that
  // finds the focus on a window it takes away chooses where it goes next, and openbox passes
  // over a box typed as a toolbar and no longer marked modal, for another program's window.
  if (owner && owner->isVisible()) qtbackend::TakeInputFocus(owner);
  w->hide();
  // Some window managers hand the focus to another program's window when a box closes;
  // the window the box came from takes it back, as it does on Windows.
  if (owner && owner->isVisible()) TakeFocusBack(owner);
}

TControl* TForm::FocusedControl() const {
  const QWidget* focused = QApplication::focusWidget();
  if (!focused) return nullptr;
  for (TControl* c : Controls())
    if (c->GetPeer() && c->GetPeer()->widget == focused) return c;
  return nullptr;
}
