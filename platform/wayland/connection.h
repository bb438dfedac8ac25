// The program's own connection to the Wayland compositor, and the outputs it learns there.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct zwlr_screencopy_manager_v1;
struct kde_output_order_v1;

namespace platform::wayland {

struct Output {
  wl_output* output = nullptr;
  zxdg_output_v1* xdgOutput = nullptr;
  std::uint32_t global = 0;
  std::string name;
  // The current mode, in device pixels, as the output is turned.
  int width = 0, height = 0;
  std::int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
  // Where the compositor places it among the others, in its logical units.
  int x = 0, y = 0, logicalWidth = 0, logicalHeight = 0;
};

struct Desktop {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_shm* shm = nullptr;
  zxdg_output_manager_v1* xdgOutputs = nullptr;
  zwlr_screencopy_manager_v1* screencopy = nullptr;
  std::uint32_t screencopyVersion = 0;
  // In the order the compositor announced them.
  std::vector<std::unique_ptr<Output>> outputs;
  // KDE's order of the outputs by name, the first being the one the user made primary.
  kde_output_order_v1* outputOrder = nullptr;
  std::vector<std::string> order, nextOrder;
  // The name of the output the desktop itself calls primary, where it names one (GNOME).
  std::string primaryName;
};

// The desktop, connected on first use; null when there is no compositor.
Desktop* Get();
bool Connect(std::string& reason);
// The output the program covers: the one the desktop calls primary (GNOME), else the
// first in KDE's order of outputs where the compositor gives one, else the first it
// announced.
const Output* Primary(const Desktop& d);

}  // namespace platform::wayland
