// GTK's dialog marks on the windows of centred boxes, on Qt's Wayland connection.
#include "dialogmark.h"

#include <wayland-client.h>

#include <QWidget>
#include <QWindow>
#include <vector>

#include "gtk-shell-client.h"
#include "wayland.h"

namespace qtbackend {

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
  QtWayland& w = Wayland();
  if (w.layers || !w.gtk) return;
  wl_surface* surface = SurfaceOf(widget->windowHandle());
  if (!surface) return;
  for (const Mark& m : Marks())
    if (m.widget == widget && m.surface == surface) return;
  UnmarkDialog(widget);
  gtk_surface1* mark = gtk_shell1_get_gtk_surface(w.gtk, surface);
  gtk_surface1_set_modal(mark);
  Marks().push_back({widget, surface, mark});
  // Before Qt's first picture on the surface, with which the compositor places the window.
  wl_display_flush(w.display);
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

}  // namespace qtbackend
