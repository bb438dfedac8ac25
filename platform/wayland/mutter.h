// GNOME's own word on which output is the primary one, asked of Mutter on the session bus.
#pragma once

#include <string>

namespace platform::wayland {

// The connector name (as wl_output names it) of the monitor that Mutter flags primary;
// empty when no Mutter answers on the session bus or it flags none.
std::string MutterPrimaryOutput();

}  // namespace platform::wayland
