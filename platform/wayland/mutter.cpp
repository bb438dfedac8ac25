// The primary output on GNOME: Mutter's display configuration, read over the session bus.
#include "mutter.h"

#include "bus.h"

namespace platform::wayland {

namespace {

using bus::Bus;
using bus::Message;

// Reads the logical monitors of a GetCurrentState reply, up to the one flagged primary, and
// returns the connector of its first monitor. A reply of another shape ends the reading with
// nothing found.
std::string PrimaryIn(sd_bus_message* reply) {
  std::uint32_t serial = 0;
  if (sd_bus_message_read(reply, "u", &serial) < 0) return {};
  if (sd_bus_message_skip(reply, "a((ssss)a(siiddada{sv})a{sv})") < 0) return {};
  if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(iiduba(ssss)a{sv})") < 0) return {};
  while (sd_bus_message_enter_container(reply, SD_BUS_TYPE_STRUCT, "iiduba(ssss)a{sv}") > 0) {
    std::int32_t x = 0, y = 0;
    double scale = 0;
    std::uint32_t transform = 0;
    int primary = 0;
    if (sd_bus_message_read(reply, "iidub", &x, &y, &scale, &transform, &primary) < 0) return {};
    if (!primary) {
      if (sd_bus_message_skip(reply, "a(ssss)a{sv}") < 0) return {};
      if (sd_bus_message_exit_container(reply) < 0) return {};
      continue;
    }
    // A logical monitor of mirrored monitors names them all; the first one stands for it.
    const char *connector = nullptr, *vendor = nullptr, *product = nullptr, *number = nullptr;
    if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(ssss)") <= 0) return {};
    if (sd_bus_message_read(reply, "(ssss)", &connector, &vendor, &product, &number) <= 0) return {};
    return connector ? connector : "";
  }
  return {};
}

}  // namespace

std::string MutterPrimaryOutput() {
  Bus bus;
  if (sd_bus_open_user(&bus.bus) < 0) return {};
  Message call, reply;
  if (sd_bus_message_new_method_call(bus.bus, &call.message, "org.gnome.Mutter.DisplayConfig",
                                     "/org/gnome/Mutter/DisplayConfig", "org.gnome.Mutter.DisplayConfig",
                                     "GetCurrentState") < 0)
    return {};
  // Only a Mutter that is already running is asked: no other desktop starts one.
  sd_bus_message_set_auto_start(call.message, 0);
  bus::Error error;
  if (sd_bus_call(bus.bus, call.message, /*usec=*/5'000'000, &error.error, &reply.message) < 0) return {};
  return PrimaryIn(reply.message);
}

}  // namespace platform::wayland
