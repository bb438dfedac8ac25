// The application object: what every desktop shares.
#include "application.h"

// Never destroyed: when the desktop goes away, the process ends from inside the backend's
// event handling, and nothing of the program may be torn down behind its back then.
TApplication* Application = new TApplication;

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() = default;

void TApplication::Initialize() { StartDesktop(); }

void TApplication::EndWhenDesktopLost(const char* line, bool (*lost)()) {
  lostLine_ = line;
  lost_ = lost;
}

void TApplication::Run() {
  if (mainForm_ && !terminated_) Guard([this] { mainForm_->Show(); });
  while (!terminated_) HandleMessage();
  // The forms and their windows go before the desktop connection that holds them.
  DestroyComponents();
  mainForm_ = nullptr;
  StopDesktop();
}

void TApplication::Terminate() {
  terminated_ = true;
  Quit();
}

void TApplication::HandleException(const std::exception& error) {
  if (OnException)
    OnException(error);
  else
    ShowErrorBox(error.what());
}

void TApplication::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    HandleException(e);
  } catch (...) {
    HandleException(Exception("An unknown error occurred"));
  }
}

void TApplication::HookWindows(void (*hook)(WindowHandle)) {
  hook_ = hook;
  if (hook_) hook_(Handle());
}

void TApplication::PrepareWindow(WindowHandle window) const {
  if (hook_) hook_(window);
}
