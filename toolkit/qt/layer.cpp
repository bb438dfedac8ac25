// Overlay windows on Qt's Wayland connection: a layer surface on each form's own surface.
#include "layer.h"

#include <wayland-client.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <vector>
#include <qpa/qplatformnativeinterface.h>

#include "viewporter-client.h"
#include "wayland.h"
// The protocol names an argument "namespace", a word that C++ keeps for itself.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace

namespace qtbackend {

namespace {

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

bool LayerShell() { return Wayland().layers != nullptr; }

void PlaceOnLayer(QWidget* widget, bool cover, QSize device) {
  QtWayland& s = Wayland();
  if (!s.layers) return;
  LeaveLayer(widget);
  widget->winId();
  wl_surface* surface = SurfaceOf(widget->windowHandle());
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
