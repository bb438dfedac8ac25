// The taskbar's guard: a second run of the program, in a role of its own, that shows the
// taskbar again should this run end without having done so (killed, crashed).
#pragma once

namespace platform::win32 {

// Starts the guard, once, while the taskbar is still shown; without it nothing changes.
void StartTaskbarGuard();
// Tells the guard that the taskbar is back; it ends.
void ReleaseTaskbarGuard();
// When this process was started as another run's guard, guards it and ends the process;
// otherwise returns at once.
void GuardIfAsked();

}  // namespace platform::win32
