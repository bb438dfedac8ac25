// Clicks the left button at a point of a Wayland output, as a pointer device of its own would.
// Usage: wayland_click X Y WIDTH HEIGHT, the point in the output's logical pixels.
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "wlr-virtual-pointer-unstable-v1-client.h"

namespace {

zwlr_virtual_pointer_manager_v1* manager = nullptr;

void OnGlobal(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener listener = {OnGlobal, OnGlobalRemove};

std::uint32_t Now() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Pause(wl_display* display, int ms) {
  wl_display_roundtrip(display);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: wayland_click X Y WIDTH HEIGHT\n");
    return 2;
  }
  const auto x = static_cast<std::uint32_t>(std::atoi(argv[1])), y = static_cast<std::uint32_t>(std::atoi(argv[2]));
  const auto w = static_cast<std::uint32_t>(std::atoi(argv[3])), h = static_cast<std::uint32_t>(std::atoi(argv[4]));
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "wayland_click: no compositor\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, nullptr);
  wl_display_roundtrip(display);
  if (!manager) {
    std::fprintf(stderr, "wayland_click: the compositor has no virtual pointers\n");
    return 1;
  }
  zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, nullptr);
  // The seat gains a pointer with this device; clients need a moment to take it up.
  Pause(display, 500);
  zwlr_virtual_pointer_v1_motion_absolute(pointer, Now(), x, y, w, h);
  zwlr_virtual_pointer_v1_frame(pointer);
  Pause(display, 300);
  constexpr std::uint32_t left = 0x110;  // BTN_LEFT
  zwlr_virtual_pointer_v1_button(pointer, Now(), left, WL_POINTER_BUTTON_STATE_PRESSED);
  zwlr_virtual_pointer_v1_frame(pointer);
  Pause(display, 100);
  zwlr_virtual_pointer_v1_button(pointer, Now(), left, WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(pointer);
  Pause(display, 300);
  zwlr_virtual_pointer_v1_destroy(pointer);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
