// The taskbar comes back however a run that hid it ends: killed from outside, with its
// process tree or alone, crashed, returning without showing it, or ended with the session.
// A window of the taskbar's class, made here, stands in for the shell's; a second copy of
// this test program is the run that hides it. A copy started with a guard's command line
// that names nothing usable ends at once and hides nothing.
#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/taskbar.h"
#include "platform/win32/guard.h"
#include "toolkit/application.h"

namespace {

constexpr char kEnd[] = "VORLIX_TEST_RUN_END";
constexpr DWORD kKilled = 99;  // the exit code this test gives the processes it ends

// The event a run sets once HideTaskbar has returned, hidden or not.
std::wstring DecidedEventName(DWORD run) { return L"Local\\vorlix-test-decided-" + std::to_wstring(run); }

struct Process {
  DWORD id;
  std::wstring image;  // the executable's file name
};

// The processes whose parent is `parent`, as the system lists them.
std::vector<Process> Children(DWORD parent) {
  std::vector<Process> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (entry.th32ParentProcessID == parent && entry.th32ProcessID != parent)
      found.push_back({entry.th32ProcessID, entry.szExeFile});
  CloseHandle(snapshot);
  return found;
}

// The descendants of `root`, deepest first, as Task Manager's "End process tree" and
// taskkill /T find them: by the parent each process names.
std::vector<Process> Descendants(DWORD root) {
  std::vector<Process> order;
  for (const Process& child : Children(root)) {
    for (const Process& below : Descendants(child.id)) order.push_back(below);
    order.push_back(child);
  }
  return order;
}

// This program's file name, which its runs, their middle processes and guards share;
// Wine adds a console host of its own to a console program.
std::wstring OwnImage() {
  wchar_t path[MAX_PATH];
  const std::wstring full(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
  return full.substr(full.find_last_of(L"\\/") + 1);
}

bool SameImage(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

void Kill(DWORD process) {
  if (HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process)) {
    TerminateProcess(h, kKilled);
    WaitForSingleObject(h, 30000);
    CloseHandle(h);
  }
}

// Handles what other processes send to the stand-in taskbar (ShowWindow of another
// process's window waits for its thread) until `done` holds or `seconds` have passed.
template <class Done>
bool PumpUntil(Done done, int seconds, HANDLE also = nullptr) {
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  while (!done()) {
    if (GetTickCount64() > until) return false;
    const DWORD count = also ? 1 : 0;
    MsgWaitForMultipleObjects(count, &also, FALSE, 50, QS_ALLINPUT);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  return true;
}

struct Search {
  DWORD process;
  HWND found;
};

BOOL CALLBACK Visit(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<Search*>(p);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  wchar_t name[32] = {};
  GetClassNameW(w, name, 32);
  if (owner == s->process && std::wstring(name) == L"TApplication") s->found = w;
  return s->found == nullptr;
}

class TaskbarComesBack : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    WNDCLASSW type{};
    type.lpfnWndProc = DefWindowProcW;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"Shell_TrayWnd";
    RegisterClassW(&type);
    tray_ = CreateWindowExW(WS_EX_TOOLWINDOW, L"Shell_TrayWnd", L"", WS_POPUP, 0, 740, 1024, 28, nullptr, nullptr,
                            type.hInstance, nullptr);
    ASSERT_TRUE(tray_);
    ShowWindow(tray_, SW_SHOWNA);
  }
  void TearDown() override {
    if (run_.hProcess) {
      TerminateProcess(run_.hProcess, 1);
      CloseHandle(run_.hProcess);
      CloseHandle(run_.hThread);
    }
    if (tray_) DestroyWindow(tray_);
    UnregisterClassW(L"Shell_TrayWnd", GetModuleHandleW(nullptr));
  }

  // Starts the run that hides the taskbar and then ends as `end` says.
  void StartRun(const char* end) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(path) +
                        L"\" --gtest_filter=TaskbarRun.DISABLED_HidesTheTaskbar --gtest_also_run_disabled_tests";
    SetEnvironmentVariableA(kEnd, end);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessW(path, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &run_));
    SetEnvironmentVariableA(kEnd, nullptr);
  }

  // The run's application window, once it has one.
  HWND ApplicationWindow() const {
    Search search{run_.dwProcessId, nullptr};
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  HWND tray_ = nullptr;
  PROCESS_INFORMATION run_{};
};

TEST_P(TaskbarComesBack, WhenTheRunEnds) {
  const std::string end = GetParam();
  StartRun(end.c_str());
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(tray_); }, 120)) << "the run never hid the taskbar";
  if (end == "killed") TerminateProcess(run_.hProcess, 1);
  if (end == "tree killed") {
    // Whatever the tree holds goes first, as a tree kill may take it; the guard is not in it.
    const std::vector<Process> tree = Descendants(run_.dwProcessId);
    for (const Process& process : tree)
      EXPECT_FALSE(SameImage(process.image, OwnImage())) << "the run's tree holds another copy with its taskbar hidden";
    for (const Process& process : tree) Kill(process.id);
    TerminateProcess(run_.hProcess, 1);
  }
  if (end == "session") {
    // As Windows ends a session: asked first, then told.
    HWND application = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (application = ApplicationWindow()) != nullptr; }, 60));
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(application, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 30000, &answer));
    EXPECT_EQ(answer, DWORD_PTR{TRUE});
    SendMessageTimeoutW(application, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 30000, nullptr);
  }
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(tray_) != FALSE; }, 120)) << "the taskbar stayed hidden";
  // The run is gone by then, and its guard with it.
  ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(run_.hProcess, 0) == WAIT_OBJECT_0; }, 60));
  // At the session's end the run ends through its exit handlers, as after a normal run.
  DWORD code = 0;
  GetExitCodeProcess(run_.hProcess, &code);
  if (end == "session" || end == "returned") {
    EXPECT_EQ(code, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, TaskbarComesBack,
                         testing::Values("killed", "tree killed", "crashed", "returned", "session"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

// A tree kill while the guard comes up takes the middle process that starts it. The run
// then goes on without hiding the taskbar: it hides it only once its guard waits.
TEST_F(TaskbarComesBack, StaysShownWhenTheGuardsStartIsKilled) {
  StartRun("middle killed");
  // The middle is caught while it lives: the guard's start takes two process starts.
  DWORD middle = 0;
  HANDLE handle = nullptr;
  const ULONGLONG until = GetTickCount64() + 120000;
  while (!handle && GetTickCount64() < until && WaitForSingleObject(run_.hProcess, 0) == WAIT_TIMEOUT) {
    for (const Process& child : Children(run_.dwProcessId))
      if (SameImage(child.image, OwnImage()) &&
          (handle = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, child.id))) {
        middle = child.id;
        break;
      }
    if (!handle) Sleep(1);
  }
  ASSERT_TRUE(handle) << "the run never started a process for its guard";
  TerminateProcess(handle, kKilled);
  WaitForSingleObject(handle, 30000);
  DWORD code = 0;
  GetExitCodeProcess(handle, &code);
  CloseHandle(handle);
  // What the middle started by then goes too, as in a tree kill.
  for (const Process& process : Descendants(middle)) Kill(process.id);
  if (code != kKilled) GTEST_SKIP() << "the middle process had ended (" << code << ") before it was killed";
  HANDLE guarded = nullptr;
  HANDLE decided = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (decided = OpenEventW(SYNCHRONIZE, FALSE, DecidedEventName(run_.dwProcessId).c_str())) != nullptr; }, 120, run_.hProcess))
      << "the run never made its event";
  EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(decided, 0) == WAIT_OBJECT_0; }, 120, decided))
      << "the run never heard how its guard's start ended";
  CloseHandle(decided);
  // A middle that is ending, its guard up, may still be listed and take the kill.
  if ((guarded = OpenEventW(SYNCHRONIZE, FALSE, (DecidedEventName(run_.dwProcessId) + L"-guarded").c_str()))) {
    CloseHandle(guarded);
    GTEST_SKIP() << "the middle process had brought the guard up before it was killed";
  }
  // The taskbar would go at once after that; a second shows it stays.
  bool hidden = false;
  PumpUntil([&] { return (hidden = hidden || !IsWindowVisible(tray_)); }, 1);
  EXPECT_FALSE(hidden) << "the run hid the taskbar without a guard";
}

// A copy started with the guard's marker and anything but what a run hands on ends at
// once, refused, without hiding the taskbar and without running the program (here the
// run above, which would hide it). {self} and {thread} are the pseudo-handles of the
// process reading them, {ended} a process that has ended, {e1} and {e2} two events,
// {closed} a handle value nothing is open under.
class GuardCommandLine : public TaskbarComesBack {};

TEST_P(GuardCommandLine, EndsAtOnceHidingNothing) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE e1 = CreateEventW(&inherit, TRUE, FALSE, nullptr), e2 = CreateEventW(&inherit, TRUE, FALSE, nullptr);
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A process that has ended: a copy of this program that lists no tests.
  std::wstring listing = L"\"" + std::wstring(path) + L"\" --gtest_list_tests --gtest_filter=None";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION ended{};
  ASSERT_TRUE(CreateProcessW(path, listing.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &ended));
  WaitForSingleObject(ended.hProcess, INFINITE);
  HANDLE endedCopy = nullptr;
  DuplicateHandle(GetCurrentProcess(), ended.hProcess, GetCurrentProcess(), &endedCopy,
                  SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0);
  auto number = [](HANDLE h) { return std::to_wstring(reinterpret_cast<std::uintptr_t>(h)); };
  const std::map<std::wstring, std::wstring> values = {
      {L"{self}", number(GetCurrentProcess())}, {L"{thread}", number(GetCurrentThread())},
      {L"{ended}", number(endedCopy)},          {L"{e1}", number(e1)},
      {L"{e2}", number(e2)},                    {L"{closed}", number(reinterpret_cast<HANDLE>(std::uintptr_t{0x3ff0}))}};
  std::wstring arguments;
  for (const char* c = GetParam(); *c; ++c) arguments += static_cast<wchar_t>(*c);
  for (const auto& [name, value] : values)
    for (std::size_t at; (at = arguments.find(name)) != std::wstring::npos;) arguments.replace(at, name.size(), value);

  std::wstring line = L"\"" + std::wstring(path) +
                      L"\" --gtest_filter=TaskbarRun.DISABLED_HidesTheTaskbar --gtest_also_run_disabled_tests " +
                      arguments;
  SetEnvironmentVariableA(kEnd, "killed");
  const ULONGLONG started = GetTickCount64();
  ASSERT_TRUE(CreateProcessW(path, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &run_));
  SetEnvironmentVariableA(kEnd, nullptr);
  bool hidden = false;
  const bool ended_ = PumpUntil(
      [&] {
        hidden = hidden || !IsWindowVisible(tray_);
        return WaitForSingleObject(run_.hProcess, 0) == WAIT_OBJECT_0;
      },
      120, run_.hProcess);
  std::printf("    %s ended in %llu ms\n", GetParam(), GetTickCount64() - started);
  EXPECT_TRUE(ended_) << "the copy is still running";
  EXPECT_FALSE(hidden) << "the copy hid the taskbar";
  DWORD code = 0;
  GetExitCodeProcess(run_.hProcess, &code);
  EXPECT_EQ(code, 2u) << "the copy was not refused";
  for (HANDLE h : {e1, e2, endedCopy, ended.hProcess, ended.hThread}) CloseHandle(h);
}

INSTANTIATE_TEST_SUITE_P(
    Refused, GuardCommandLine,
    testing::Values("--vorlix-taskbar-guard", "--vorlix-taskbar-guard -1 -2", "--vorlix-taskbar-guard -1 -1",
                    "--vorlix-taskbar-guard wait {self} {e1} {e2}", "--vorlix-taskbar-guard start {thread} {e1} {e2}",
                    "--vorlix-taskbar-guard wait {ended} {e1} {e2}", "--vorlix-taskbar-guard start {e1} {e1} {e2}",
                    "--vorlix-taskbar-guard wait {e2} {e1} {self}", "--vorlix-taskbar-guard start {closed} {e1} {e2}",
                    "--vorlix-taskbar-guard wait -1 -2 -2", "--vorlix-taskbar-guard wait 12x {e1} {e2}",
                    "--vorlix-taskbar-guard wait 99999999999999999999999 {e1} {e2}",
                    "--vorlix-taskbar-guard watch {ended} {e1} {e2}", "--vorlix-taskbar-guard wait {ended} {e1}",
                    "--vorlix-taskbar-guard wait {ended} {e1} {e2} more", "--vorlix-taskbar-guard \"\" {e1} {e2} {e2}"),
    [](const testing::TestParamInfo<const char*>& info) { return "Case" + std::to_string(info.index); });

// The run itself, started only by the test above.
TEST(TaskbarRun, DISABLED_HidesTheTaskbar) {
  const char* end = std::getenv(kEnd);
  ASSERT_TRUE(end);
  HANDLE decided = CreateEventW(nullptr, TRUE, FALSE, DecidedEventName(GetCurrentProcessId()).c_str());
  platform::HideTaskbar();
  if (std::string(end) == "middle killed") {
    if (platform::win32::AwaitTaskbarGuard())
      CreateEventW(nullptr, TRUE, TRUE, (DecidedEventName(GetCurrentProcessId()) + L"-guarded").c_str());
    SetEvent(decided);
    Sleep(INFINITE);
  }
  // The taskbar goes once the guard waits; the run goes on only after that.
  HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
  const ULONGLONG until = GetTickCount64() + 120000;
  while (tray && IsWindowVisible(tray) && GetTickCount64() < until) Sleep(5);
  if (std::string(end) == "crashed") RaiseFailFastException(nullptr, nullptr, 0);
  if (std::string(end) == "killed" || std::string(end) == "tree killed") Sleep(INFINITE);
  if (std::string(end) == "session") {
    Application->Initialize();
    for (;;) Application->HandleMessage();
  }
  // "returned": the process ends through its exit handlers, never having shown the taskbar.
}

}  // namespace
