// The taskbar's guard. Windows, unlike an X server, puts nothing back when a program ends,
// so a run that hides the taskbar starts its own executable once more, as a guard: a
// process without windows that waits for the run to end or to say the taskbar is back.
// If the run ends first, whatever ended it, the guard shows the taskbar and ends too.
//
// The guard is no descendant of the run, so that ending the run's process tree (Task
// Manager's "End process tree", taskkill /T) leaves it: the run starts a short-lived
// middle process, which starts the guard and ends as soon as the guard waits. With the
// middle gone, nothing links the guard to the run in the tree of parents.
//
// Both get three inherited handles, named on the command line after a marker that no
// user types by accident and the role: the run's process (to wait on), an event the run
// sets when it has shown the taskbar again, and an event the guard sets once it waits.
// A command line that names the marker with anything else (too few or too many words,
// a number that is no handle, a pseudo-handle, a handle that is not a live process)
// ends the process at once, having touched nothing.
#include "guard.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace platform::win32 {

namespace {

constexpr wchar_t kMarker[] = L"--vorlix-taskbar-guard";
constexpr wchar_t kMiddleRole[] = L"start";
constexpr wchar_t kGuardRole[] = L"wait";
constexpr UINT kRefused = 2;  // the exit code of a command line that names nothing usable
constexpr UINT kNoGuard = 1;  // the middle's, when the guard did not come up
// How long a run waits for its guard before going on without hiding the taskbar: far
// beyond the two process starts it takes (well under a second even under emulation).
constexpr DWORD kGuardLimitMs = 30000;

// The three handles both roles are given, in the order the command line names them.
struct Handles {
  HANDLE run;         // the run's process
  HANDLE shownAgain;  // set by the run when the taskbar is back
  HANDLE waiting;     // set by the guard once it waits
};

// The run's side of one guard.
struct Guard {
  HANDLE shownAgain = nullptr;  // the run's own handles of the two events
  HANDLE waiting = nullptr;
  Handles inherited{};          // copies for the middle and the guard, closed once it is up
  HANDLE starter = nullptr;     // the thread that brings the guard up
  bool up = false;              // a guard waits for this run
} guard;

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

std::wstring Number(HANDLE h) { return std::to_wstring(reinterpret_cast<std::uintptr_t>(h)); }

std::wstring CommandLine(const std::wstring& path, const wchar_t* role, const Handles& h) {
  return L"\"" + path + L"\" " + kMarker + L" " + role + L" " + Number(h.run) + L" " + Number(h.shownAgain) +
         L" " + Number(h.waiting);
}

// Starts a process of this executable with only the three handles inherited, so that no
// pipe or file of this run stays open in it, and out of this run's job where the job
// allows it, so that ending the job leaves it. Returns its process handle, or null.
HANDLE Spawn(const std::wstring& path, std::wstring commandLine, const Handles& h) {
  HANDLE list[3] = {h.run, h.shownAgain, h.waiting};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  const bool listed = InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
                      UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list,
                                                sizeof list, nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;  // and all three null
  DWORD flags = 0;
  if (listed) {
    startup.StartupInfo.cb = sizeof(STARTUPINFOEXW);
    startup.lpAttributeList = attributes;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  } else {
    startup.StartupInfo.cb = sizeof(STARTUPINFOW);
  }
  PROCESS_INFORMATION process{};
  BOOL ok = FALSE;
  for (DWORD job : {DWORD{CREATE_BREAKAWAY_FROM_JOB}, DWORD{0}}) {
    ok = CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, /*inherit=*/TRUE, flags | job,
                        nullptr, nullptr, &startup.StartupInfo, &process);
    if (ok) break;
  }
  if (listed) DeleteProcThreadAttributeList(attributes);
  if (!ok) return nullptr;
  CloseHandle(process.hThread);
  return process.hProcess;
}

// The guard holds its own copies once it is up; this run's would only leak into other children.
void CloseInherited() {
  for (HANDLE h : {guard.inherited.run, guard.inherited.shownAgain, guard.inherited.waiting})
    if (h) CloseHandle(h);
  guard.inherited = {};
}

// Starts the middle process and waits until it has ended, the guard being up or not.
void BringUp() {
  const std::wstring path = OwnPath();
  HANDLE middle =
      path.empty() ? nullptr : Spawn(path, CommandLine(path, kMiddleRole, guard.inherited), guard.inherited);
  if (middle) {
    if (WaitForSingleObject(middle, kGuardLimitMs) != WAIT_OBJECT_0) TerminateProcess(middle, kNoGuard);
    WaitForSingleObject(middle, INFINITE);
    DWORD code = kNoGuard;
    GetExitCodeProcess(middle, &code);
    guard.up = code == 0 && WaitForSingleObject(guard.waiting, 0) == WAIT_OBJECT_0;
    CloseHandle(middle);
  }
  CloseInherited();
}

DWORD WINAPI BringUpThread(void*) {
  BringUp();
  return 0;
}

void ShowTray() {
  if (HWND tray = FindWindowA("Shell_TrayWnd", nullptr)) ShowWindow(tray, SW_SHOW);
}

// A handle as the command line writes it: decimal digits only, no sign, and a value a
// handle of another process could have (not null, not one of the pseudo-handles at the
// top of the range, which stand for the reading process or thread itself, and with the
// two low bits clear, which the system ignores and never sets).
std::optional<HANDLE> HandleOf(const wchar_t* text) {
  if (!*text || std::wcslen(text) > 20) return std::nullopt;
  unsigned long long value = 0;
  for (const wchar_t* c = text; *c; ++c) {
    if (*c < L'0' || *c > L'9') return std::nullopt;
    const unsigned digit = static_cast<unsigned>(*c - L'0');
    if (value > (UINTPTR_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  const auto handle = static_cast<std::uintptr_t>(value);
  if (handle == 0 || handle >= static_cast<std::uintptr_t>(-16) || (handle & 3) != 0) return std::nullopt;
  return reinterpret_cast<HANDLE>(handle);
}

// Whether the three handles are what a run hands on: another process that is still
// running, and two distinct events that are not set yet.
bool Usable(const Handles& h) {
  if (h.run == h.shownAgain || h.run == h.waiting || h.shownAgain == h.waiting) return false;
  const DWORD process = GetProcessId(h.run);
  if (process == 0 || process == GetCurrentProcessId()) return false;
  return WaitForSingleObject(h.run, 0) == WAIT_TIMEOUT && WaitForSingleObject(h.shownAgain, 0) == WAIT_TIMEOUT &&
         WaitForSingleObject(h.waiting, 0) == WAIT_TIMEOUT;
}

// The middle: starts the guard and ends once the guard waits, 0 saying it does.
[[noreturn]] void StartGuard(const Handles& h) {
  const std::wstring path = OwnPath();
  HANDLE started = path.empty() ? nullptr : Spawn(path, CommandLine(path, kGuardRole, h), h);
  if (!started) ExitProcess(kNoGuard);
  HANDLE either[2] = {h.waiting, started};
  const DWORD woken = WaitForMultipleObjects(2, either, /*waitAll=*/FALSE, INFINITE);
  ExitProcess(woken == WAIT_OBJECT_0 ? 0 : kNoGuard);
}

// The guard: says it waits, then waits for the run's end or its word.
[[noreturn]] void Watch(const Handles& h) {
  if (!SetEvent(h.waiting)) ExitProcess(kRefused);
  // The event first: when both are signalled, the run has shown the taskbar itself.
  HANDLE either[2] = {h.shownAgain, h.run};
  const DWORD woken = WaitForMultipleObjects(2, either, /*waitAll=*/FALSE, INFINITE);
  if (woken == WAIT_OBJECT_0 + 1) ShowTray();
  ExitProcess(0);
}

}  // namespace

void StartTaskbarGuard() {
  if (guard.shownAgain) return;
  guard.shownAgain = CreateEventW(nullptr, /*manualReset=*/TRUE, /*initialState=*/FALSE, nullptr);
  guard.waiting = CreateEventW(nullptr, /*manualReset=*/TRUE, /*initialState=*/FALSE, nullptr);
  guard.up = false;
  if (guard.shownAgain && guard.waiting) {
    guard.inherited = {Inheritable(GetCurrentProcess(), SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION),
                       Inheritable(guard.shownAgain, SYNCHRONIZE),
                       Inheritable(guard.waiting, SYNCHRONIZE | EVENT_MODIFY_STATE)};
    if (guard.inherited.run && guard.inherited.shownAgain && guard.inherited.waiting) {
      // A process start takes a good part of the program's own start; on a thread of its
      // own it runs beside the toolkit's. Without a thread it runs here.
      guard.starter = CreateThread(nullptr, 0, BringUpThread, nullptr, 0, nullptr);
      if (!guard.starter) BringUp();
      return;
    }
  }
  CloseInherited();  // no guard comes up
}

bool AwaitTaskbarGuard() {
  // Any thread may wait; only the thread that started the guard starts it here.
  if (!guard.shownAgain) StartTaskbarGuard();
  if (guard.starter) WaitForSingleObject(guard.starter, INFINITE);
  return guard.up;
}

void ReleaseTaskbarGuard() {
  // A guard still coming up finds the event set and ends without waiting.
  if (guard.shownAgain) SetEvent(guard.shownAgain);
}

void GuardIfAsked() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments) return;
  int marker = 1;
  while (marker < count && std::wcscmp(arguments[marker], kMarker) != 0) ++marker;
  if (marker >= count) {
    LocalFree(arguments);
    return;
  }
  // From here on this process never reaches the program.
  const wchar_t* const* words = arguments + marker + 1;
  std::optional<HANDLE> run, shownAgain, waiting;
  bool middle = false, watch = false;
  if (count - marker - 1 == 4) {
    middle = std::wcscmp(words[0], kMiddleRole) == 0;
    watch = std::wcscmp(words[0], kGuardRole) == 0;
    run = HandleOf(words[1]), shownAgain = HandleOf(words[2]), waiting = HandleOf(words[3]);
  }
  LocalFree(arguments);
  if (!(middle || watch) || !run || !shownAgain || !waiting) ExitProcess(kRefused);
  const Handles handles{*run, *shownAgain, *waiting};
  if (!Usable(handles)) ExitProcess(kRefused);
  if (middle) StartGuard(handles);
  Watch(handles);
}

}  // namespace platform::win32
