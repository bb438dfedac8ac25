// Keeps watch over the window that covers the screen, so that the desktop cannot take it away unnoticed.
//
// The program hides the desktop's panel only while its cover shows. A window manager can take
// the cover away on its own (minimise it, show the desktop, put another window above it), and
// the user would be left with no panel and nothing to click to get it back. Each of those is
// seen here, from the window system's own events; the form is then told, and ends its run as
// a click would.
#include "place.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformscreen.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

#include "layer.h"
#include "x11.h"

namespace qtbackend {

namespace {

using xserver::InternAtom;
using xserver::Reply;

// The 32-bit values of a property, empty when it is not set.
std::vector<std::uint32_t> Values(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
  const Reply reply(xcb_get_property_reply(
      c, xcb_get_property(c, /*_delete=*/0, window, property, type, /*long_offset=*/0, /*long_length=*/4096),
      nullptr));
  if (!reply || reply->type != type || reply->format != 32) return {};
  const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return std::vector<std::uint32_t>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  bool Holds(const Box& o) const {
    return x <= o.x && y <= o.y && o.x + o.width <= x + width && o.y + o.height <= y + height;
  }
  bool Meets(const Box& o) const {
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
  }
};

// How many times the watch looks whether a window that has not yet been seen in its place
// is there by now, and how often; window managers place a full-screen window in their own
// time.
constexpr int kArmingLooks = 100;
constexpr int kLookInterval = 100;

class Watch : public QObject, public QAbstractNativeEventFilter {
 public:
  Watch(QWidget* widget, std::function<void()> lost) : widget_(widget), lost_(std::move(lost)) {
    look_.setSingleShot(true);
    QObject::connect(&look_, &QTimer::timeout, this, [this] { Look(); });
    if (QGuiApplication::platformName() == QLatin1String("xcb")) StartX11();
    widget->installEventFilter(this);
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen* screen) {
      if (widget_ && widget_->screen() == screen) Lose();
    });
    LookSoon(kLookInterval);
  }

  ~Watch() override {
    if (widget_) widget_->removeEventFilter(this);
    if (!c_) return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    // A grab must never outlive the cover: it goes with the watch (and, should the program
    // die, with the program's connection, which the server then lets go of by itself).
    if (grabbed_) {
      xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
      xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
    }
    const std::uint32_t mask = rootMask_;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || lost_fired_) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7F) {
      case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (e->window == window_) LookSoon(0);
        break;
      }
      case XCB_UNMAP_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
        if (e->window == window_ || e->window == top_) LookSoon(0);
        break;
      }
      case XCB_VISIBILITY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_visibility_notify_event_t*>(event);
        if (e->window == window_) {
          obscured_ = e->state == XCB_VISIBILITY_FULLY_OBSCURED;
          LookSoon(0);
        }
        break;
      }
      case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if ((e->window == window_ && e->atom == state_) ||
            (e->window == root_ && (e->atom == showingDesktop_ || e->atom == stacking_)))
          LookSoon(0);
        break;
      }
      case XCB_MAP_NOTIFY: {
        // A window mapped later lies above the cover. One the window manager stacks is
        // judged by where it put it; one it leaves alone (a banner) the cover, when it too
        // is left alone, goes above at once.
        const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        if (e->event == root_ && e->window != top_) {
          if (unmanaged_ && !Ours(e->window)) Raise();
          LookSoon(0);
        }
        break;
      }
      default: break;
    }
    return false;
  }

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (target != widget_ || lost_fired_) return false;
    if (event->type() == QEvent::WindowStateChange && (widget_->windowState() & Qt::WindowMinimized)) Lose();
    // On Wayland without a layer shell the cover is an ordinary full-screen window, which
    // the compositor's overview or switcher takes the keyboard from before it shows other
    // windows over it.
    if (!c_ && !LayerShell()) {
      if (event->type() == QEvent::WindowActivate) armed_ = true;
      if (event->type() == QEvent::WindowDeactivate && armed_) Lose();
    }
    return false;
  }

 private:
  void StartX11() {
    c_ = QtConnection();
    if (!c_) return;
    window_ = static_cast<xcb_window_t>(widget_->winId());
    top_ = window_;
    root_ = QtScreen()->root;
    unmanaged_ = widget_->windowFlags() & Qt::BypassWindowManagerHint;
    state_ = InternAtom(c_, "_NET_WM_STATE");
    hidden_ = InternAtom(c_, "_NET_WM_STATE_HIDDEN");
    showingDesktop_ = InternAtom(c_, "_NET_SHOWING_DESKTOP");
    stacking_ = InternAtom(c_, "_NET_CLIENT_LIST_STACKING");
    // The root's events are added to those Qt already takes there, and put back afterwards.
    if (const Reply a{xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, root_), nullptr)})
      rootMask_ = a->your_event_mask;
    const std::uint32_t mask = rootMask_ | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
    QCoreApplication::instance()->installNativeEventFilter(this);
  }

  // True for a window the program made itself (a box of its own, a tooltip): its ids share
  // the connection's base.
  bool Ours(xcb_window_t w) const {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    return (w & ~setup->resource_id_mask) == setup->resource_id_base;
  }

  void LookSoon(int ms) {
    if (lost_fired_) return;
    if (!look_.isActive() || ms < look_.remainingTime()) look_.start(ms);
  }

  // The window that holds the cover among the root's children: its frame, or itself.
  xcb_window_t TopLevel() {
    xcb_window_t w = window_;
    for (int depth = 0; depth < 8; ++depth) {
      const Reply tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr));
      if (!tree || tree->parent == XCB_NONE || tree->parent == root_) break;
      w = tree->parent;
    }
    return w;
  }

  bool Viewable(xcb_window_t w) {
    const Reply a(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  }

  bool Place(xcb_window_t w, Box& box) {
    const Reply g(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr));
    const Reply t(xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr));
    if (!g || !t) return false;
    box = {t->dst_x, t->dst_y, g->width, g->height};
    return true;
  }

  // True when a window the window manager stacks lies above the cover, over the cover's part
  // of the screen: the window manager has put the cover below it.
  bool Below(const Box& cover) {
    const std::vector<std::uint32_t> clients = Values(c_, root_, stacking_, XCB_ATOM_WINDOW);
    bool above = false;
    for (const std::uint32_t client : clients) {
      if (client == window_) {
        above = true;
        continue;
      }
      Box box;
      if (above && Viewable(client) && Place(client, box) && box.Meets(cover)) return true;
    }
    return false;
  }

  bool InPlace() {
    if (!c_) return true;
    top_ = TopLevel();
    if (!Viewable(window_) || obscured_) return false;
    for (const std::uint32_t s : Values(c_, window_, state_, XCB_ATOM_ATOM))
      if (s == hidden_) return false;
    Box cover;
    if (!Place(window_, cover)) return false;
    // The window must fill its screen: a tiling window manager may take the full-screen
    // state away and give the window a tile of its own, without hiding it. Filling is
    // enough; it may reach past the screen's edge: Xwayland gives its screens the nearest
    // standard mode, whose width is a multiple of 8 (1272 for an output 1278 wide), while
    // the compositor makes a full-screen window as large as the output itself.
    const QScreen* screen = widget_->screen();
    if (!screen || !screen->handle()) return false;
    const QRect device = screen->handle()->geometry();
    if (!cover.Holds(Box{device.x(), device.y(), device.width(), device.height()})) return false;
    return !Below(cover);
  }

  void Look() {
    if (lost_fired_ || !widget_ || !widget_->isVisible()) return;
    const bool inPlace = InPlace();
    if (inPlace && !armed_) {
      armed_ = true;
      if (unmanaged_) Raise();
    }
    if (inPlace && unmanaged_ && !grabbed_) Grab();
    if (!inPlace && armed_ && c_) return Lose();
    // Until the window has been seen in place, and until the grab is held, it is looked at
    // again every little while; afterwards only the window system's events call for a look.
    if ((!armed_ || (unmanaged_ && !grabbed_)) && ++looks_ < kArmingLooks) LookSoon(kLookInterval);
  }

  void Raise() {
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c_);
  }

  // The keyboard and pointer, taken as a screen locker takes them: events for the
  // program's own windows still go to them as usual, and no other client (the window
  // manager's overview and switcher keys among them) gets any while the grab lasts.
  void Grab() {
    const Reply keyboard(xcb_grab_keyboard_reply(
        c_,
        xcb_grab_keyboard(c_, /*owner_events=*/1, window_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    if (!keyboard || keyboard->status != XCB_GRAB_STATUS_SUCCESS) return;
    const std::uint16_t events = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                 XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                 XCB_EVENT_MASK_LEAVE_WINDOW;
    const Reply pointer(xcb_grab_pointer_reply(
        c_,
        xcb_grab_pointer(c_, /*owner_events=*/1, window_, events, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                         /*confine_to=*/XCB_NONE, /*cursor=*/XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    if (!pointer || pointer->status != XCB_GRAB_STATUS_SUCCESS) {
      xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
      xcb_flush(c_);
      return;
    }
    grabbed_ = true;
  }

  void Lose() {
    if (lost_fired_) return;
    lost_fired_ = true;
    look_.stop();
    // Run from the event loop: the form's close may show a box of its own, with a loop of
    // its own, which must not run inside the event that told of the loss.
    QTimer::singleShot(0, qApp, lost_);
  }

  QPointer<QWidget> widget_;
  std::function<void()> lost_;
  QTimer look_;
  int looks_ = 0;
  bool armed_ = false;
  bool lost_fired_ = false;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t window_ = 0, top_ = 0, root_ = 0;
  std::uint32_t rootMask_ = 0;
  bool unmanaged_ = false;
  bool grabbed_ = false;
  bool obscured_ = false;
  xcb_atom_t state_ = 0, hidden_ = 0, showingDesktop_ = 0, stacking_ = 0;
};

Watch* watch = nullptr;
QWidget* watched = nullptr;

}  // namespace

void WatchPlace(QWidget* widget, std::function<void()> lost) {
  StopWatchingPlace(watched);
  watched = widget;
  watch = new Watch(widget, std::move(lost));
}

void StopWatchingPlace(QWidget* widget) {
  if (!watch || widget != watched) return;
  delete watch;
  watch = nullptr;
  watched = nullptr;
}

}  // namespace qtbackend
