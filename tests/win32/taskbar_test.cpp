// The taskbar comes back however a run that hid it ends: killed from outside, crashed,
// returning without showing it, or ended with the session. A window of the taskbar's class, made here, stands in for
// the shell's; a second copy of this test program is the run that hides it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/taskbar.h"
#include "toolkit/application.h"

namespace {

constexpr char kEnd[] = "VORLIX_TEST_RUN_END";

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
    struct Search {
      DWORD process;
      HWND found;
    } search{run_.dwProcessId, nullptr};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
          auto* s = reinterpret_cast<Search*>(p);
          DWORD owner = 0;
          GetWindowThreadProcessId(w, &owner);
          wchar_t name[32] = {};
          GetClassNameW(w, name, 32);
          if (owner == s->process && std::wstring(name) == L"TApplication") s->found = w;
          return s->found == nullptr;
        },
        reinterpret_cast<LPARAM>(&search));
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
  if (end == "session") {
    // As Windows ends a session: asked first, then told.
    HWND application = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (application = ApplicationWindow()) != nullptr; }, 60));
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(application, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 30000, &answer));
    EXPECT_EQ(answer, TRUE);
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

INSTANTIATE_TEST_SUITE_P(Ends, TaskbarComesBack, testing::Values("killed", "crashed", "returned", "session"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The run itself, started only by the test above.
TEST(TaskbarRun, DISABLED_HidesTheTaskbar) {
  const char* end = std::getenv(kEnd);
  ASSERT_TRUE(end);
  platform::HideTaskbar();
  if (std::string(end) == "crashed") RaiseFailFastException(nullptr, nullptr, 0);
  if (std::string(end) == "killed") Sleep(INFINITE);
  if (std::string(end) == "session") {
    Application->Initialize();
    for (;;) Application->HandleMessage();
  }
  // "returned": the process ends through its exit handlers, never having shown the taskbar.
}

}  // namespace
