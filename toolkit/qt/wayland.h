// Qt's own Wayland connection, as the toolkit uses it beside Qt: the globals Qt does not bind
// for it, on an event queue of the toolkit's own.
#pragma once

#include <QString>
#include <memory>
#include <vector>

struct wl_display;
struct wl_event_queue;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct wp_viewporter;
struct gtk_shell1;
class QWindow;

namespace qtbackend {

// An output as wlroots' output management describes it: the one place where a wlroots
// compositor states its fractional scale, which wl_output rounds up to a whole number.
struct OutputHead {
  QString name;
  double scale = 0;
};

struct QtWayland {
  wl_display* display = nullptr;
  // The toolkit's own queue, so that the configure events of its overlays are handled here
  // and not by Qt.
  wl_event_queue* queue = nullptr;
  zwlr_layer_shell_v1* layers = nullptr;
  wp_viewporter* viewporter = nullptr;
  // GTK's shell extension, on GNOME: the way to say that a window is a dialog.
  gtk_shell1* gtk = nullptr;
  // wlroots' output management: offered by the compositors that scale as wlroots does.
  bool wlroots = false;
  std::vector<std::unique_ptr<OutputHead>> heads;
};

// Qt's Wayland connection and the globals found on it, looked up on first use; empty off
// Wayland.
QtWayland& Wayland();
// The Wayland surface of `window`, once Qt has made it; null off Wayland.
wl_surface* SurfaceOf(QWindow* window);

}  // namespace qtbackend
