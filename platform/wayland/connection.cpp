// The program's own Wayland connection: the globals it needs and every output's mode and place.
#include "connection.h"

#include <cstdlib>
#include <cstring>

#include "kde-output-order-v1-client.h"
#include "mutter.h"
#include "wlr-screencopy-unstable-v1-client.h"
#include "xdg-output-unstable-v1-client.h"

namespace platform::wayland {

namespace {

Desktop desktop;
bool tried = false;
std::string failure;

// Only the transform: the place in the compositor's space comes from xdg-output.
void OnGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                const char*, const char*, std::int32_t transform) {
  static_cast<Output*>(data)->transform = transform;
}

void OnMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  auto* out = static_cast<Output*>(data);
  out->width = width;
  out->height = height;
}

void OnDone(void*, wl_output*) {}
void OnScale(void*, wl_output*, std::int32_t) {}
void OnName(void* data, wl_output*, const char* name) { static_cast<Output*>(data)->name = name ? name : ""; }
void OnDescription(void*, wl_output*, const char*) {}

const wl_output_listener outputListener = {OnGeometry, OnMode, OnDone, OnScale, OnName, OnDescription};

void OnLogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
  auto* out = static_cast<Output*>(data);
  out->x = x;
  out->y = y;
}
void OnLogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
  auto* out = static_cast<Output*>(data);
  out->logicalWidth = width;
  out->logicalHeight = height;
}
void OnXdgDone(void*, zxdg_output_v1*) {}
void OnXdgName(void* data, zxdg_output_v1*, const char* name) {
  // Older compositors name their outputs only here.
  auto* out = static_cast<Output*>(data);
  if (out->name.empty() && name) out->name = name;
}
void OnXdgDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener xdgOutputListener = {OnLogicalPosition, OnLogicalSize, OnXdgDone, OnXdgName,
                                                   OnXdgDescription};

// The list comes whole, name after name, and holds from its done event on.
void OnOrderedOutput(void* data, kde_output_order_v1*, const char* name) {
  static_cast<Desktop*>(data)->nextOrder.push_back(name ? name : "");
}
void OnOrderDone(void* data, kde_output_order_v1*) {
  auto& d = *static_cast<Desktop*>(data);
  d.order = std::move(d.nextOrder);
  d.nextOrder.clear();
}

const kde_output_order_v1_listener orderListener = {OnOrderedOutput, OnOrderDone};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto& d = *static_cast<Desktop*>(data);
  const auto bind = [&](const wl_interface* which, std::uint32_t highest) {
    return wl_registry_bind(registry, name, which, version < highest ? version : highest);
  };
  if (std::strcmp(interface, wl_output_interface.name) == 0) {
    auto out = std::make_unique<Output>();
    out->global = name;
    // Version 4 names the output; older ones leave that to xdg-output.
    out->output = static_cast<wl_output*>(bind(&wl_output_interface, 4));
    wl_output_add_listener(out->output, &outputListener, out.get());
    d.outputs.push_back(std::move(out));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    d.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
    d.xdgOutputs = static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 3));
  } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0) {
    d.screencopyVersion = version < 3 ? version : 3;
    d.screencopy = static_cast<zwlr_screencopy_manager_v1*>(bind(&zwlr_screencopy_manager_v1_interface, 3));
  } else if (std::strcmp(interface, kde_output_order_v1_interface.name) == 0) {
    d.outputOrder = static_cast<kde_output_order_v1*>(bind(&kde_output_order_v1_interface, 1));
    kde_output_order_v1_add_listener(d.outputOrder, &orderListener, &d);
  }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener = {OnGlobal, OnGlobalRemove};

bool Open() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    failure = std::string("cannot connect to the Wayland compositor ") + (name ? name : "");
    return false;
  }
  desktop.display = display;
  desktop.registry = wl_display_get_registry(display);
  wl_registry_add_listener(desktop.registry, &registryListener, &desktop);
  // The globals, then every output's own events and KDE's order of them, then what
  // xdg-output adds to them.
  wl_display_roundtrip(display);
  wl_display_roundtrip(display);
  if (desktop.xdgOutputs) {
    for (auto& out : desktop.outputs) {
      out->xdgOutput = zxdg_output_manager_v1_get_xdg_output(desktop.xdgOutputs, out->output);
      zxdg_output_v1_add_listener(out->xdgOutput, &xdgOutputListener, out.get());
    }
    wl_display_roundtrip(display);
  }
  if (wl_display_get_error(display)) {
    failure = "the Wayland compositor closed the connection";
    return false;
  }
  // Wayland itself has no primary output; GNOME names one in its display configuration.
  desktop.primaryName = MutterPrimaryOutput();
  return true;
}

}  // namespace

Desktop* Get() {
  if (!tried) {
    tried = true;
    if (!Open()) return nullptr;
  }
  return desktop.display && !wl_display_get_error(desktop.display) ? &desktop : nullptr;
}

bool Connect(std::string& reason) {
  if (Get()) return true;
  reason = failure;
  return false;
}

const Output* Primary(const Desktop& d) {
  // Where the desktop names its primary output (GNOME), that one; else the first in KDE's
  // order of outputs where the compositor gives one.
  if (!d.primaryName.empty())
    for (const auto& out : d.outputs)
      if (out->name == d.primaryName && out->width > 0 && out->height > 0) return out.get();
  for (const std::string& name : d.order)
    for (const auto& out : d.outputs)
      if (out->name == name && out->width > 0 && out->height > 0) return out.get();
  for (const auto& out : d.outputs)
    if (out->width > 0 && out->height > 0) return out.get();
  return nullptr;
}

}  // namespace platform::wayland
