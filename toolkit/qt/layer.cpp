// Overlay windows on Qt's Wayland connection: a layer surface on each form's own surface.
#include "layer.h"

#include <wayland-client.h>

#include <QAbstractEventDispatcher>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformscreen.h>
#include <qpa/qwindowsysteminterface.h>

#include "gtk-shell-client.h"
#include "kde-output-order-v1-client.h"
#include "viewporter-client.h"
#include "wlr-output-management-unstable-v1-client.h"
// The protocol names an argument "namespace", a word that C++ keeps for itself.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace

namespace qtbackend {

namespace {

// The program's view of Qt's connection: a queue of its own, so that the configure events
// of its overlays are handled here and not by Qt.
struct OutputMode {
  wl_output* output = nullptr;
  QString name;
  int width = 0, height = 0;
  bool turned = false;
};

// An output as wlroots' output management describes it: the one place where a wlroots
// compositor states its fractional scale, which wl_output rounds up to a whole number.
struct Head {
  QString name;
  double scale = 0;
};

struct Shell {
  std::vector<std::unique_ptr<OutputMode>> outputs;
  wl_display* display = nullptr;
  wl_event_queue* queue = nullptr;
  zwlr_layer_shell_v1* layers = nullptr;
  wp_viewporter* viewporter = nullptr;
  // KDE's order of the outputs by name, the first being the one the user made primary.
  std::vector<QString> order, nextOrder;
  // GTK's shell extension, on GNOME: the way to say that a window is a dialog.
  gtk_shell1* gtk = nullptr;
  // wlroots' output management: offered by the compositors that scale as wlroots does.
  bool wlroots = false;
  std::vector<std::unique_ptr<Head>> heads;
};

void OnGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                const char*, const char*, std::int32_t transform) {
  // A quarter turn either way, mirrored or not, swaps the mode's sides.
  static_cast<OutputMode*>(data)->turned = transform % 2 == 1;
}
void OnMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  static_cast<OutputMode*>(data)->width = width;
  static_cast<OutputMode*>(data)->height = height;
}
void OnDone(void*, wl_output*) {}
void OnScale(void*, wl_output*, std::int32_t) {}
void OnName(void* data, wl_output*, const char* name) { static_cast<OutputMode*>(data)->name = QString::fromUtf8(name); }
void OnDescription(void*, wl_output*, const char*) {}
const wl_output_listener outputListener = {OnGeometry, OnMode, OnDone, OnScale, OnName, OnDescription};

void OnOrderedOutput(void* data, kde_output_order_v1*, const char* name) {
  static_cast<Shell*>(data)->nextOrder.push_back(QString::fromUtf8(name));
}
void OnOrderDone(void* data, kde_output_order_v1*) {
  auto& s = *static_cast<Shell*>(data);
  s.order = std::move(s.nextOrder);
  s.nextOrder.clear();
}
const kde_output_order_v1_listener orderListener = {OnOrderedOutput, OnOrderDone};

void OnHeadName(void* data, zwlr_output_head_v1*, const char* name) {
  static_cast<Head*>(data)->name = QString::fromUtf8(name);
}
void OnHeadScale(void* data, zwlr_output_head_v1*, wl_fixed_t scale) {
  static_cast<Head*>(data)->scale = wl_fixed_to_double(scale);
}
void OnHeadText(void*, zwlr_output_head_v1*, const char*) {}
void OnHeadPair(void*, zwlr_output_head_v1*, std::int32_t, std::int32_t) {}
void OnHeadNumber(void*, zwlr_output_head_v1*, std::int32_t) {}
void OnHeadMode(void*, zwlr_output_head_v1*, zwlr_output_mode_v1*) {}
void OnHeadFinished(void*, zwlr_output_head_v1*) {}
const zwlr_output_head_v1_listener headListener = {
    OnHeadName, OnHeadText,   OnHeadPair,  OnHeadMode,     OnHeadNumber, OnHeadMode, OnHeadPair,
    OnHeadNumber, OnHeadScale, OnHeadFinished, OnHeadText, OnHeadText,   OnHeadText};

void OnHead(void* data, zwlr_output_manager_v1*, zwlr_output_head_v1* head) {
  auto& s = *static_cast<Shell*>(data);
  s.heads.push_back(std::make_unique<Head>());
  zwlr_output_head_v1_add_listener(head, &headListener, s.heads.back().get());
}
void OnHeadsDone(void*, zwlr_output_manager_v1*, std::uint32_t) {}
void OnHeadsFinished(void*, zwlr_output_manager_v1*) {}
const zwlr_output_manager_v1_listener headsListener = {OnHead, OnHeadsDone, OnHeadsFinished};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto& s = *static_cast<Shell*>(data);
  if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
    s.layers = static_cast<zwlr_layer_shell_v1*>(
        wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, version < 4 ? version : 4));
  else if (std::strcmp(interface, kde_output_order_v1_interface.name) == 0)
    kde_output_order_v1_add_listener(
        static_cast<kde_output_order_v1*>(wl_registry_bind(registry, name, &kde_output_order_v1_interface, 1)),
        &orderListener, &s);
  else if (std::strcmp(interface, gtk_shell1_interface.name) == 0)
    s.gtk = static_cast<gtk_shell1*>(wl_registry_bind(registry, name, &gtk_shell1_interface, 1));
  else if (std::strcmp(interface, wp_viewporter_interface.name) == 0)
    s.viewporter = static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
  else if (std::strcmp(interface, zwlr_output_manager_v1_interface.name) == 0) {
    s.wlroots = true;
    zwlr_output_manager_v1_add_listener(
        static_cast<zwlr_output_manager_v1*>(wl_registry_bind(registry, name, &zwlr_output_manager_v1_interface, 1)),
        &headsListener, &s);
  } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 4) {
    // Only outputs that say their names: those are the names Qt gives its screens.
    auto mode = std::make_unique<OutputMode>();
    mode->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 4));
    wl_output_add_listener(mode->output, &outputListener, mode.get());
    s.outputs.push_back(std::move(mode));
  }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener = {OnGlobal, OnGlobalRemove};

void* Native(const char* resource, QWindow* window = nullptr) {
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (!native) return nullptr;
  return window ? native->nativeResourceForWindow(resource, window) : native->nativeResourceForIntegration(resource);
}

Shell& Get() {
  static Shell shell = [] {
    Shell s;
    if (QGuiApplication::platformName() != QLatin1String("wayland")) return s;
    s.display = static_cast<wl_display*>(Native("wl_display"));
    if (!s.display) return s;
    s.queue = wl_display_create_queue(s.display);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(s.display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), s.queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(registry, &registryListener, &s);
    // The globals, then the outputs' own events, KDE's order of them and wlroots' heads.
    wl_display_roundtrip_queue(s.display, s.queue);
    wl_display_roundtrip_queue(s.display, s.queue);
    // Qt knows nothing of KDE's order and takes the first output it was told of as primary;
    // the program's windows go where the desktop calls read the screen, on the first in order.
    if (!s.order.empty())
      for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == s.order.front() && screen != QGuiApplication::primaryScreen())
          QWindowSystemInterface::handlePrimaryScreenChanged(screen->handle());
    // Configure events that come after the first are answered whenever Qt's loop goes idle.
    if (s.layers || s.gtk)
      QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                       [d = s.display, q = s.queue] { wl_display_dispatch_queue_pending(d, q); });
    return s;
  }();
  return shell;
}

// One form's overlay.
struct Overlay {
  zwlr_layer_surface_v1* layer = nullptr;
  wp_viewport* viewport = nullptr;
  wl_surface* surface = nullptr;
  bool cover = false;
  bool configured = false;
  bool closed = false;
  std::uint32_t width = 0, height = 0;
  QSize device;
  // On a compositor that scales as wlroots does, the fractional scale it states for the
  // output, where it states one (0 where not).
  bool wlroots = false;
  double scale = 0;
  QWidget* widget = nullptr;
};

// The overlays now shown, oldest first.
std::vector<Overlay*>& Overlays() {
  static std::vector<Overlay*> overlays;
  return overlays;
}

// Only the newest overlay (a modal box above the form it came from) stays on the overlay
// layer; the others step down to the layer below it. Compositors do not agree on how they
// stack overlays among themselves, and the box that takes the keyboard must be on top.
void Restack() {
  auto& all = Overlays();
  for (std::size_t i = 0; i < all.size(); ++i) {
    Overlay* o = all[i];
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(o->layer)) < ZWLR_LAYER_SURFACE_V1_SET_LAYER_SINCE_VERSION)
      continue;
    const bool newest = i + 1 == all.size();
    zwlr_layer_surface_v1_set_layer(o->layer, newest ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_TOP);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        o->layer, newest ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                         : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    if (!newest || o->configured) wl_surface_commit(o->surface);
  }
}

double QtScale() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->devicePixelRatio() : 1.0;
}

// The part of the surface's buffer, from its top-left corner, that the compositor lays onto
// the output one to one, and the logical size it lays it on: on a compositor that scales as
// wlroots does, a size whose scaled size reaches the far sides in whole pixels as the
// compositor rounds them; otherwise the size the compositor configured, and the output's own
// pixels.
CoverFit Fit(const Overlay& o) {
  const QSize configured(static_cast<int>(o.width), static_cast<int>(o.height));
  const CoverFit fit = o.wlroots ? FitCover(o.device, configured, o.scale) : CoverFit{};
  return fit.device.isEmpty() ? CoverFit{configured, o.device} : fit;
}

// Maps the whole picture, drawn at Qt's whole-number scale from the top-left corner, onto
// the output's device pixels one to one, whatever scale the compositor applies. The device
// pixels past the picture's far sides, if any, lie off the output.
void FitPicture(Overlay& o) {
  if (!o.viewport || !o.width || !o.height || o.device.isEmpty()) return;
  const double qtScale = QtScale();
  const CoverFit fit = Fit(o);
  wp_viewport_set_source(o.viewport, 0, 0, wl_fixed_from_double(fit.device.width() / qtScale),
                         wl_fixed_from_double(fit.device.height() / qtScale));
  wp_viewport_set_destination(o.viewport, fit.logical.width(), fit.logical.height());
}

void OnConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
                 std::uint32_t height) {
  auto& o = *static_cast<Overlay*>(data);
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  o.configured = true;
  if (o.cover && (width != o.width || height != o.height)) {
    o.width = width;
    o.height = height;
    FitPicture(o);
  }
}

void OnClosed(void* data, zwlr_layer_surface_v1*) {
  // The compositor took the overlay away (its output went): the form closes as if asked to,
  // once the event that said so has been handled.
  auto& o = *static_cast<Overlay*>(data);
  o.closed = true;
  if (QWidget* w = o.widget) QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
}

const zwlr_layer_surface_v1_listener layerListener = {OnConfigure, OnClosed};

}  // namespace

namespace {
// A wlroots compositor's arithmetic at a fractional scale, in single precision as it does it:
// an output's logical length is its device length over the scale, cut to whole pixels, and a
// surface's device length its logical length times the scale, rounded, halves away from zero.
int Cut(int length, float scale) { return static_cast<int>(static_cast<float>(length) / scale); }
int Scaled(int length, float scale) { return static_cast<int>(std::round(static_cast<float>(length) * scale)); }
}  // namespace

CoverFit FitCover(QSize device, QSize logical, double stated) {
  if (device.isEmpty() || logical.isEmpty()) return {};
  const auto agrees = [&](float scale) {
    return scale > 0 && Cut(device.width(), scale) == logical.width() && Cut(device.height(), scale) == logical.height();
  };
  // For each side, the first logical length from the configured one whose device length
  // reaches the far side.
  const auto fit = [&](float scale) {
    CoverFit f;
    for (int length = logical.width(); length <= logical.width() + 8 && f.device.width() < device.width(); ++length)
      f = {QSize(length, 0), QSize(Scaled(length, scale), 0)};
    for (int length = logical.height(); length <= logical.height() + 8 && f.device.height() < device.height(); ++length) {
      f.logical.setHeight(length);
      f.device.setHeight(Scaled(length, scale));
    }
    return f.device.width() >= device.width() && f.device.height() >= device.height() ? f : CoverFit{};
  };
  // The scale: the one the compositor states, where it states one that agrees with the logical
  // size (it states it in 256ths, which 1.5 or 1.75 are). Otherwise the simplest that agrees,
  // as a person types it into the compositor's configuration (a few decimals) or a settings
  // tool works it out (a ratio such as 4/3); where equally simple ones agree with what is
  // known and lay the cover differently, or none agrees, nothing is certain.
  if (std::isfinite(stated) && agrees(static_cast<float>(stated))) return fit(static_cast<float>(stated));
  // Within the stated scale's half a 256th, where it states one; within what the logical size
  // allows in any case.
  const bool known = stated > 0 && std::isfinite(stated);
  double low = known ? stated - 1.0 / 512 : 0, high = known ? stated + 1.0 / 512 : 1e6;
  for (const auto& [d, l] : {std::pair{device.width(), logical.width()}, std::pair{device.height(), logical.height()}}) {
    low = std::max(low, d / (l + 1.0));
    high = std::min(high, d / static_cast<double>(l));
  }
  const std::initializer_list<int> simplest[] = {{1}, {10}, {100}, {3, 6, 7, 9, 11, 12}, {1000}};
  for (const auto& denominators : simplest) {
    std::vector<CoverFit> fits;
    for (const int q : denominators)
      for (auto p = static_cast<long long>(std::floor(low * q)); p <= static_cast<long long>(std::ceil(high * q)); ++p)
        if (const auto candidate = static_cast<float>(static_cast<double>(p) / q); agrees(candidate))
          fits.push_back(fit(candidate));
    if (fits.empty()) continue;
    const CoverFit& first = fits.front();
    for (const CoverFit& f : fits)
      if (f.logical != first.logical || f.device != first.device) return {};
    return first;
  }
  return {};
}

bool LayerShell() { return Get().layers != nullptr; }

namespace {
// The connector of the monitor that Mutter, GNOME's compositor, flags primary in its display
// configuration; empty where no Mutter answers on the session bus.
QString MutterPrimary() {
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Mutter.DisplayConfig"),
                                                     QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
                                                     QStringLiteral("org.gnome.Mutter.DisplayConfig"),
                                                     QStringLiteral("GetCurrentState"));
  // Only a Mutter that runs already is asked: no other desktop starts one.
  call.setAutoStartService(false);
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 3) return {};
  const auto logical = reply.arguments().at(2).value<QDBusArgument>();
  if (logical.currentSignature() != QLatin1String("a(iiduba(ssss)a{sv})")) return {};
  QString found;
  logical.beginArray();
  while (!logical.atEnd()) {
    int x = 0, y = 0;
    double scale = 0;
    uint transform = 0;
    bool primary = false;
    logical.beginStructure();
    logical >> x >> y >> scale >> transform >> primary;
    // Mirrored monitors share a logical monitor; the first stands for them all.
    QStringList connectors;
    logical.beginArray();
    while (!logical.atEnd()) {
      QString connector, vendor, product, serial;
      logical.beginStructure();
      logical >> connector >> vendor >> product >> serial;
      logical.endStructure();
      connectors << connector;
    }
    logical.endArray();
    QVariantMap properties;
    logical >> properties;
    logical.endStructure();
    if (primary && !connectors.isEmpty() && found.isEmpty()) found = connectors.first();
  }
  logical.endArray();
  return found;
}
}  // namespace

void FollowDesktopPrimary() {
  if (QGuiApplication::platformName() != QLatin1String("wayland")) return;
  const QString name = MutterPrimary();
  if (name.isEmpty()) return;
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->name() == name && screen != QGuiApplication::primaryScreen() && screen->handle()) {
      QWindowSystemInterface::handlePrimaryScreenChanged(screen->handle());
      return;
    }
}

namespace {
// The dialog marks of the windows now shown. The compositor forgets a mark with the surface,
// and Qt makes a new surface for every showing; a surface is marked once, as the compositor
// allows no more.
struct Mark {
  QWidget* widget;
  wl_surface* surface;
  gtk_surface1* mark;
};
std::vector<Mark>& Marks() {
  static std::vector<Mark> marks;
  return marks;
}
}  // namespace

void MarkAsDialog(QWidget* widget) {
  Shell& s = Get();
  if (s.layers || !s.gtk) return;
  QWindow* window = widget->windowHandle();
  auto* surface = window ? static_cast<wl_surface*>(Native("surface", window)) : nullptr;
  if (!surface) return;
  for (const Mark& m : Marks())
    if (m.widget == widget && m.surface == surface) return;
  UnmarkDialog(widget);
  gtk_surface1* mark = gtk_shell1_get_gtk_surface(s.gtk, surface);
  gtk_surface1_set_modal(mark);
  Marks().push_back({widget, surface, mark});
  // Before Qt's first picture on the surface, with which the compositor places the window.
  wl_display_flush(s.display);
}

void UnmarkDialog(QWidget* widget) {
  auto& marks = Marks();
  for (auto it = marks.begin(); it != marks.end(); ++it)
    if (it->widget == widget) {
      // Version 1 has no request to end the mark; it ends with the surface.
      wl_proxy_destroy(reinterpret_cast<wl_proxy*>(it->mark));
      marks.erase(it);
      return;
    }
}

QSize OutputDeviceSize(const QScreen* screen) {
  if (!screen) return {};
  for (const auto& o : Get().outputs)
    if (o->name == screen->name() && o->width > 0 && o->height > 0)
      return o->turned ? QSize(o->height, o->width) : QSize(o->width, o->height);
  return {};
}

void PlaceOnLayer(QWidget* widget, bool cover, QSize device) {
  Shell& s = Get();
  if (!s.layers) return;
  LeaveLayer(widget);
  widget->winId();
  QWindow* window = widget->windowHandle();
  auto* surface = window ? static_cast<wl_surface*>(Native("surface", window)) : nullptr;
  if (!surface) return;
  QScreen* screen = QGuiApplication::primaryScreen();
  auto* output = screen ? static_cast<wl_output*>(
                              QGuiApplication::platformNativeInterface()->nativeResourceForScreen("output", screen))
                        : nullptr;
  auto* o = new Overlay;
  o->widget = widget;
  o->surface = surface;
  o->cover = cover;
  o->device = device;
  o->wlroots = s.wlroots;
  for (const auto& head : s.heads)
    if (screen && head->name == screen->name()) o->scale = head->scale;
  o->layer = zwlr_layer_shell_v1_get_layer_surface(s.layers, surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                   "vorlix");
  zwlr_layer_surface_v1_add_listener(o->layer, &layerListener, o);
  if (cover) {
    zwlr_layer_surface_v1_set_anchor(o->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    if (s.viewporter) o->viewport = wp_viewporter_get_viewport(s.viewporter, surface);
  } else {
    // With no anchor the compositor centres the overlay on the output.
    zwlr_layer_surface_v1_set_size(o->layer, static_cast<std::uint32_t>(widget->width()),
                                   static_cast<std::uint32_t>(widget->height()));
  }
  // Placed on the whole output, above every panel, not in the room the panels leave.
  zwlr_layer_surface_v1_set_exclusive_zone(o->layer, -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(o->layer,
                                                   ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
  Overlays().push_back(o);
  Restack();
  // The role is complete with the first commit; the compositor answers with the size to take.
  wl_surface_commit(surface);
  while (!o->configured && !o->closed && wl_display_roundtrip_queue(s.display, s.queue) >= 0) {
  }
  // The buffer holds at least the part that the viewport takes from it.
  if (cover && o->width && o->height) {
    const QSize taken = Fit(*o).device;
    const double qtScale = QtScale();
    widget->resize(std::max(static_cast<int>(o->width), static_cast<int>(std::ceil(taken.width() / qtScale))),
                   std::max(static_cast<int>(o->height), static_cast<int>(std::ceil(taken.height() / qtScale))));
  }
}

void LeaveLayer(QWidget* widget) {
  auto& all = Overlays();
  const auto found = std::find_if(all.begin(), all.end(), [widget](Overlay* o) { return o->widget == widget; });
  if (found == all.end()) return;
  Overlay* o = *found;
  all.erase(found);
  if (o->viewport) wp_viewport_destroy(o->viewport);
  zwlr_layer_surface_v1_destroy(o->layer);
  delete o;
  Restack();
}

}  // namespace qtbackend
