// Qt's Wayland connection beside Qt: the globals that the overlays and dialog marks need,
// bound on the toolkit's own event queue.
#include "wayland.h"

#include <wayland-client.h>

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QWindow>
#include <cstring>
#include <qpa/qplatformnativeinterface.h>

#include "gtk-shell-client.h"
#include "viewporter-client.h"
#include "wlr-output-management-unstable-v1-client.h"
// The protocol names an argument "namespace", a word that C++ keeps for itself.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace

namespace qtbackend {

namespace {

// The data pointer is the OutputHead that OnHead made for this head, so the name lands on that
// head alone.
void OnHeadName(void* data, zwlr_output_head_v1*, const char* name) {
  static_cast<OutputHead*>(data)->name = QString::fromUtf8(name);
}
// The scale comes as 24.8 fixed point and is turned into a double, so a raw 384 becomes 1.5; until
// this event arrives the head's scale stays 0.
void OnHeadScale(void* data, zwlr_output_head_v1*, wl_fixed_t scale) {
  static_cast<OutputHead*>(data)->scale = wl_fixed_to_double(scale);
}
// These handlers take events that nothing here keeps; each slot needs a function of the matching
// signature, and one function serves every slot whose arguments have the same types.
void OnHeadText(void*, zwlr_output_head_v1*, const char*) {}
void OnHeadPair(void*, zwlr_output_head_v1*, std::int32_t, std::int32_t) {}
void OnHeadNumber(void*, zwlr_output_head_v1*, std::int32_t) {}
void OnHeadMode(void*, zwlr_output_head_v1*, zwlr_output_mode_v1*) {}
void OnHeadFinished(void*, zwlr_output_head_v1*) {}
// The slots are filled by position, so their order must follow the event order of the generated
// listener struct; only the name and scale slots store anything.
const zwlr_output_head_v1_listener headListener = {
    OnHeadName, OnHeadText,   OnHeadPair,  OnHeadMode,     OnHeadNumber, OnHeadMode, OnHeadPair,
    OnHeadNumber, OnHeadScale, OnHeadFinished, OnHeadText, OnHeadText,   OnHeadText};

// Each new head gets its own OutputHead, owned by `heads`; the unique_ptr keeps that address fixed
// while the vector grows, which matters because the head's listener holds the raw pointer.
void OnHead(void* data, zwlr_output_manager_v1*, zwlr_output_head_v1* head) {
  auto& w = *static_cast<QtWayland*>(data);
  w.heads.push_back(std::make_unique<OutputHead>());
  zwlr_output_head_v1_add_listener(head, &headListener, w.heads.back().get());
}
void OnHeadsDone(void*, zwlr_output_manager_v1*, std::uint32_t) {}
void OnHeadsFinished(void*, zwlr_output_manager_v1*) {}
const zwlr_output_manager_v1_listener headsListener = {OnHead, OnHeadsDone, OnHeadsFinished};

// The layer shell is bound at the server's version but never above 4, so a compositor offering 5
// gets 4 and one offering 3 gets 3; the other globals are bound at version 1.
void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto& w = *static_cast<QtWayland*>(data);
  if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
    w.layers = static_cast<zwlr_layer_shell_v1*>(
        wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, version < 4 ? version : 4));
  else if (std::strcmp(interface, gtk_shell1_interface.name) == 0)
    w.gtk = static_cast<gtk_shell1*>(wl_registry_bind(registry, name, &gtk_shell1_interface, 1));
  else if (std::strcmp(interface, wp_viewporter_interface.name) == 0)
    w.viewporter = static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
  else if (std::strcmp(interface, zwlr_output_manager_v1_interface.name) == 0) {
    // The flag is set as soon as the global is seen, and the bound manager proxy is kept nowhere;
    // its heads reach `w` only through the listener's data.
    w.wlroots = true;
    zwlr_output_manager_v1_add_listener(
        static_cast<zwlr_output_manager_v1*>(wl_registry_bind(registry, name, &zwlr_output_manager_v1_interface, 1)),
        &headsListener, &w);
  }
}
// Removed globals are ignored, so proxies bound earlier stay in `w`.
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener = {OnGlobal, OnGlobalRemove};

// With a window, this asks for that window's resource; without one, it asks for the integration's
// resource; it gives null where there is no native interface.
void* NativeResource(const char* resource, QWindow* window = nullptr) {
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (!native) return nullptr;
  return window ? native->nativeResourceForWindow(resource, window) : native->nativeResourceForIntegration(resource);
}

}  // namespace

QtWayland& Wayland() {
  static QtWayland wayland = [] {
    QtWayland w;
    // Off Wayland, and below where there is no display, the result is left with every pointer null
    // and no heads.
    if (QGuiApplication::platformName() != QLatin1String("wayland")) return w;
    w.display = static_cast<wl_display*>(NativeResource("wl_display"));
    if (!w.display) return w;
    // Requests go through a wrapper proxy tied to the new queue, so the registry, and everything
    // bound from it, delivers its events to this queue and not to Qt's default one.
    w.queue = wl_display_create_queue(w.display);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(w.display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), w.queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    // Only the wrapper is destroyed; the registry made through it keeps its queue.
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(registry, &registryListener, &w);
    // The globals, then wlroots' heads.
    wl_display_roundtrip_queue(w.display, w.queue);
    // The manager is bound only while the first roundtrip dispatches, so its heads and their names
    // and scales can arrive only in a later roundtrip.
    wl_display_roundtrip_queue(w.display, w.queue);
    // Configure events that come after the first are answered whenever Qt's loop goes idle.
    if (w.layers || w.gtk)
      QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                       [d = w.display, q = w.queue] { wl_display_dispatch_queue_pending(d, q); });
    return w;
  }();
  return wayland;
}

// Qt's native interface gives null while the window has no platform surface yet.
wl_surface* SurfaceOf(QWindow* window) {
  return window ? static_cast<wl_surface*>(NativeResource("surface", window)) : nullptr;
}

}  // namespace qtbackend
