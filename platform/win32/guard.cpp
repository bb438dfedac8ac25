// The taskbar's guard. Windows, unlike an X server, puts nothing back when a program ends,
// so a run that hides the taskbar starts its own executable once more, as a guard: a
// process without windows that waits for the run to end or to say the taskbar is back.
// If the run ends first, whatever ended it, the guard shows the taskbar and ends too.
//
// The guard gets two inherited handles, named on its command line after a marker that
// no user types by accident: the run's process (to wait on) and an event the run sets
// when it has shown the taskbar again. A command line naming other handles finds
// nothing to wait on, and the process ends at once without touching anything.
#include "guard.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

namespace platform::win32 {

namespace {

constexpr wchar_t kMarker[] = L"--vorlix-taskbar-guard";

HANDLE shownAgain = nullptr;  // set by the run when the taskbar is back

// A copy of `handle` for the guard, with no more rights than it needs.
HANDLE Inheritable(HANDLE handle, DWORD access) {
  HANDLE copy = nullptr;
  DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, access, /*inherit=*/TRUE, 0);
  return copy;
}

std::wstring OwnPath() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) return std::wstring(path.data(), n);
    path.resize(path.size() * 2);
  }
}

// Starts the guard with only the two handles inherited: no pipe or file of this run
// stays open in it.
bool Spawn(const std::wstring& path, std::wstring commandLine, HANDLE handles[2], DWORD flags) {
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  const bool listed = InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
                      UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                                2 * sizeof(HANDLE), nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;  // and all three null
  if (listed) {
    startup.StartupInfo.cb = sizeof(STARTUPINFOEXW);
    startup.lpAttributeList = attributes;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  } else {
    startup.StartupInfo.cb = sizeof(STARTUPINFOW);
  }
  PROCESS_INFORMATION process{};
  const BOOL ok = CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, /*inherit=*/TRUE, flags,
                                 nullptr, nullptr, &startup.StartupInfo, &process);
  if (listed) DeleteProcThreadAttributeList(attributes);
  if (!ok) return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

void ShowTray() {
  if (HWND tray = FindWindowA("Shell_TrayWnd", nullptr)) ShowWindow(tray, SW_SHOW);
}

}  // namespace

void StartTaskbarGuard() {
  if (shownAgain) return;
  HANDLE event = CreateEventW(nullptr, /*manualReset=*/TRUE, /*initialState=*/FALSE, nullptr);
  if (!event) return;
  HANDLE handles[2] = {Inheritable(GetCurrentProcess(), SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION),
                       Inheritable(event, SYNCHRONIZE)};
  const std::wstring path = OwnPath();
  if (handles[0] && handles[1] && !path.empty()) {
    const std::wstring commandLine = L"\"" + path + L"\" " + kMarker + L" " +
                                     std::to_wstring(reinterpret_cast<std::uintptr_t>(handles[0])) + L" " +
                                     std::to_wstring(reinterpret_cast<std::uintptr_t>(handles[1]));
    // Out of this run's job where the job allows it, so that ending the job leaves the guard.
    if (Spawn(path, commandLine, handles, CREATE_BREAKAWAY_FROM_JOB) || Spawn(path, commandLine, handles, 0))
      shownAgain = event;
  }
  for (HANDLE h : handles)
    if (h) CloseHandle(h);
  if (!shownAgain) CloseHandle(event);
}

void ReleaseTaskbarGuard() {
  if (shownAgain) SetEvent(shownAgain);
}

void GuardIfAsked() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments) return;
  const bool asked = count == 4 && std::wcscmp(arguments[1], kMarker) == 0;
  HANDLE waited[2] = {};
  if (asked) {
    // The event first: when both are signalled, the run has shown the taskbar itself.
    waited[0] = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(arguments[3], nullptr, 10)));
    waited[1] = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(arguments[2], nullptr, 10)));
  }
  LocalFree(arguments);
  if (!asked) return;
  // Only a run's own process handle is worth waiting on.
  if (GetProcessId(waited[1]) == 0) ExitProcess(0);
  const DWORD woken = WaitForMultipleObjects(2, waited, /*waitAll=*/FALSE, INFINITE);
  if (woken == WAIT_OBJECT_0 + 1) ShowTray();
  ExitProcess(0);
}

}  // namespace platform::win32
