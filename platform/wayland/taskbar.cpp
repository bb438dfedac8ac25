// The taskbar on Wayland: nothing to hide, since the cover lies above every panel.
#include "../taskbar.h"

namespace platform::wayland {

// Wayland gives no program a way to hide another's panel: the cover, an overlay above every
// panel, is the honest equivalent, and nothing of the user's desktop is changed.
void HideTaskbar() {}
void ShowTaskbar() {}
// The toolkit keeps the program's windows off every task list by making them overlays.
void KeepOffTaskbar(WindowHandle) {}

}  // namespace platform::wayland
