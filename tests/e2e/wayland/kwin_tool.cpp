// Drives a KWin desktop for the tests through KWin's own means, as Plasma's own tools do.
//   kwin_tool shot OUTPUT      a picture: one line "WIDTH HEIGHT STRIDE FORMAT" (QImage's number
//                              for the pixel format), then the bytes exactly as KWin sent them,
//                              so that the tests decode them on their own
//   kwin_tool windows          every window of the task list: "PID<TAB>APP ID<TAB>TITLE" a line
//   kwin_tool scale OUTPUT S   sets the output's scale
//   kwin_tool primary OUTPUT   makes the output the primary one, first in Plasma's order
// KWin hands these interfaces only to programs whose installed desktop entry asks for them.
// The pointer and the keyboard are wayland_input's, which lives as long as the desktop.
#include <sys/mman.h>
#include <systemd/sd-bus.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kde-output-device-v2-client.h"
#include "kde-output-management-v2-client.h"
#include "plasma-window-management-client.h"

namespace {

int Shot(const char* output) {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) {
    std::fprintf(stderr, "kwin_tool: no session bus\n");
    return 1;
  }
  // KWin writes the picture into any file it is given; a file in memory needs no reader
  // running beside the call.
  const int fd = memfd_create("kwin-shot", MFD_CLOEXEC);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int r = sd_bus_call_method(bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
                                   "CaptureScreen", &error, &reply, "sa{sv}h", output, 1, "native-resolution", "b", 1, fd);
  if (r < 0) {
    std::fprintf(stderr, "kwin_tool: %s\n", error.message ? error.message : std::strerror(-r));
    return 1;
  }
  std::uint32_t width = 0, height = 0, stride = 0, format = 0;
  sd_bus_message_enter_container(reply, 'a', "{sv}");
  while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
    const char* key = nullptr;
    const char* kind = nullptr;
    sd_bus_message_read(reply, "s", &key);
    sd_bus_message_peek_type(reply, nullptr, &kind);
    const std::string name = key;
    std::uint32_t* number = name == "width"    ? &width
                            : name == "height" ? &height
                            : name == "stride" ? &stride
                            : name == "format" ? &format
                                               : nullptr;
    if (number && std::strcmp(kind, "u") == 0)
      sd_bus_message_read(reply, "v", "u", number);
    else
      sd_bus_message_skip(reply, "v");
    sd_bus_message_exit_container(reply);
  }
  // The answer may come before KWin has written the whole picture.
  const off_t size = static_cast<off_t>(stride) * height;
  for (int tries = 0; lseek(fd, 0, SEEK_END) < size && tries < 2000; ++tries) usleep(10000);
  if (size == 0 || lseek(fd, 0, SEEK_END) < size) {
    std::fprintf(stderr, "kwin_tool: the picture did not come whole\n");
    return 1;
  }
  std::printf("%u %u %u %u\n", width, height, stride, format);
  std::fflush(stdout);
  char chunk[65536];
  lseek(fd, 0, SEEK_SET);
  for (off_t left = size; left > 0;) {
    const ssize_t got = read(fd, chunk, left < off_t(sizeof chunk) ? static_cast<std::size_t>(left) : sizeof chunk);
    if (got <= 0 || std::fwrite(chunk, 1, static_cast<std::size_t>(got), stdout) != static_cast<std::size_t>(got))
      return 1;
    left -= got;
  }
  return 0;
}

// The Wayland side. Events are taken through dispatchers, which see every event by number,
// so that only the few that matter here need code.
struct Window {
  org_kde_plasma_window* window = nullptr;
  std::string appId, title;
  std::uint32_t pid = 0;
};

struct Device {
  kde_output_device_v2* device = nullptr;
  std::string name;
};

struct Desktop {
  wl_display* display = nullptr;
  org_kde_plasma_window_management* windows = nullptr;
  kde_output_management_v2* management = nullptr;
  std::vector<std::unique_ptr<Device>> devices;
  std::vector<std::unique_ptr<Window>> listed;
  int configured = 0;  // 1 applied, -1 failed
};

bool Is(const wl_message* event, const char* name) { return std::strcmp(event->name, name) == 0; }

int OnWindowEvent(const void*, void* target, std::uint32_t, const wl_message* event, wl_argument* args) {
  auto* w = static_cast<Window*>(wl_proxy_get_user_data(static_cast<wl_proxy*>(target)));
  if (Is(event, "title_changed")) w->title = args[0].s ? args[0].s : "";
  if (Is(event, "app_id_changed")) w->appId = args[0].s ? args[0].s : "";
  if (Is(event, "pid_changed")) w->pid = args[0].u;
  return 0;
}

int OnManagementEvent(const void*, void* target, std::uint32_t, const wl_message* event, wl_argument* args) {
  auto& d = *static_cast<Desktop*>(wl_proxy_get_user_data(static_cast<wl_proxy*>(target)));
  if (!Is(event, "window_with_uuid")) return 0;
  auto w = std::make_unique<Window>();
  w->window = org_kde_plasma_window_management_get_window_by_uuid(d.windows, args[1].s);
  wl_proxy_add_dispatcher(reinterpret_cast<wl_proxy*>(w->window), OnWindowEvent, nullptr, w.get());
  d.listed.push_back(std::move(w));
  return 0;
}

int OnDeviceEvent(const void*, void* target, std::uint32_t, const wl_message* event, wl_argument* args) {
  auto* device = static_cast<Device*>(wl_proxy_get_user_data(static_cast<wl_proxy*>(target)));
  if (Is(event, "name")) device->name = args[0].s ? args[0].s : "";
  return 0;
}

int OnConfigurationEvent(const void*, void* target, std::uint32_t, const wl_message* event, wl_argument*) {
  auto& d = *static_cast<Desktop*>(wl_proxy_get_user_data(static_cast<wl_proxy*>(target)));
  d.configured = Is(event, "applied") ? 1 : -1;
  return 0;
}

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto& d = *static_cast<Desktop*>(data);
  const auto bind = [&](const wl_interface* which, std::uint32_t highest) {
    return wl_registry_bind(registry, name, which, version < highest ? version : highest);
  };
  if (std::strcmp(interface, org_kde_plasma_window_management_interface.name) == 0) {
    d.windows = static_cast<org_kde_plasma_window_management*>(bind(&org_kde_plasma_window_management_interface, 16));
    wl_proxy_add_dispatcher(reinterpret_cast<wl_proxy*>(d.windows), OnManagementEvent, nullptr, &d);
  } else if (std::strcmp(interface, kde_output_management_v2_interface.name) == 0) {
    d.management = static_cast<kde_output_management_v2*>(bind(&kde_output_management_v2_interface, 3));
  } else if (std::strcmp(interface, kde_output_device_v2_interface.name) == 0) {
    auto device = std::make_unique<Device>();
    device->device = static_cast<kde_output_device_v2*>(bind(&kde_output_device_v2_interface, 2));
    wl_proxy_add_dispatcher(reinterpret_cast<wl_proxy*>(device->device), OnDeviceEvent, nullptr, device.get());
    d.devices.push_back(std::move(device));
  }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener = {OnGlobal, OnGlobalRemove};

int Fail(const char* why) {
  std::fprintf(stderr, "kwin_tool: %s\n", why);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "shot" && argc == 3) return Shot(argv[2]);
  Desktop d;
  d.display = wl_display_connect(nullptr);
  if (!d.display) return Fail("no compositor");
  wl_registry_add_listener(wl_display_get_registry(d.display), &registryListener, &d);
  wl_display_roundtrip(d.display);
  wl_display_roundtrip(d.display);

  if (command == "windows" && argc == 2) {
    if (!d.windows) return Fail("KWin does not list its windows to this program");
    wl_display_roundtrip(d.display);
    wl_display_roundtrip(d.display);
    for (const auto& w : d.listed) std::printf("%u\t%s\t%s\n", w->pid, w->appId.c_str(), w->title.c_str());
    return 0;
  }
  if ((command == "scale" && argc == 4) || (command == "primary" && argc == 3)) {
    if (!d.management) return Fail("KWin lets this program configure no outputs");
    for (const auto& device : d.devices) {
      if (device->name != argv[2]) continue;
      kde_output_configuration_v2* configuration = kde_output_management_v2_create_configuration(d.management);
      wl_proxy_add_dispatcher(reinterpret_cast<wl_proxy*>(configuration), OnConfigurationEvent, nullptr, &d);
      if (command == "scale")
        kde_output_configuration_v2_scale(configuration, device->device, wl_fixed_from_double(std::atof(argv[3])));
      else if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(configuration)) >= 3) {
        // Every output gets its place: this one first, the others after it as they were.
        std::uint32_t next = 2;
        for (const auto& other : d.devices)
          kde_output_configuration_v2_set_priority(configuration, other->device, other == device ? 1 : next++);
      } else
        kde_output_configuration_v2_set_primary_output(configuration, device->device);
      kde_output_configuration_v2_apply(configuration);
      while (d.configured == 0 && wl_display_dispatch(d.display) >= 0) {
      }
      return d.configured == 1 ? 0 : Fail("KWin refused the scale");
    }
    return Fail("no such output");
  }
  std::fprintf(stderr, "usage: kwin_tool shot OUTPUT | windows | scale OUTPUT S | primary OUTPUT\n");
  return 2;
}
