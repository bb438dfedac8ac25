// The taskbar's guard: another run of the program, in a role of its own, that shows the
// taskbar again should this run end without having done so (killed, crashed).
#pragma once

namespace platform::win32 {

// Starts bringing a guard up, once a run, and returns at once: the guard's start overlaps
// whatever this run does next.
void StartTaskbarGuard();
// Waits until the guard started above waits for this run; false when no guard could be
// brought up, and the taskbar must then stay shown. Any thread may wait, once the thread
// that starts the guard has started it.
bool AwaitTaskbarGuard();
// Tells the guard that the taskbar is back; it ends.
void ReleaseTaskbarGuard();
// When this process was started in one of the guard's roles, plays it and ends the
// process, as it does at once when the command line names the guard but nothing usable;
// otherwise returns at once.
void GuardIfAsked();

}  // namespace platform::win32
