// The application object: the program's windows, its message loop and its errors.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "classes.h"
#include "form.h"

// The desktop the program runs on, as the program's own desktop calls found it when they
// connected: the toolkit speaks to the same desktop and covers the same output, and asks
// neither again.
struct TDesktop {
  enum TKind { dkX11, dkWayland, dkWindows };
  TKind Kind = dkX11;
  // The name of the output the desktop calls primary; empty where it names none.
  std::string PrimaryOutput;
  // That output's size in device pixels; 0 where not known, and the toolkit asks its own
  // windowing system.
  int PrimaryWidth = 0, PrimaryHeight = 0;
};

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // The desktop to start on; given before Initialize.
  void SetDesktop(const TDesktop& desktop) { desktop_ = desktop; }
  const TDesktop& Desktop() const { return desktop_; }
  // Starts the desktop side of the toolkit; before anything else.
  void Initialize();
  // Should the desktop go away while the toolkit runs, the process ends at once with `line`
  // on stderr and status 1, whatever the windowing system under the toolkit would have
  // done instead (its own words, a fatal error, a crash inside it). Gone means the
  // windowing system's connection broke, or `lost`, the program's own check and safe
  // inside a signal handler, says so. Given before Initialize; `line` lives as long.
  void EndWhenDesktopLost(const char* line, bool (*lost)());
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);

  // Creates a form owned by the application; the first becomes the main form.
  template <class T>
  void CreateForm(T*& reference) {
    T* form = new T(this);
    reference = form;
    if (!mainForm_) mainForm_ = form;
    form->Create();
  }
  TForm* MainForm() const { return mainForm_; }

  // Shows the main form and dispatches messages until Terminate; then destroys the forms.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Waits for and dispatches the next messages.
  void HandleMessage();

  // Shows the standard error box for an error that reached the toolkit, or hands the
  // error to OnException when that is set.
  void HandleException(const std::exception& error);
  std::function<void(const std::exception& error)> OnException;
  // Runs an event handler, showing any error it raises instead of letting it escape.
  void Guard(const std::function<void()>& handler);

  // The application window: never shown, it stands for the program as a whole.
  WindowHandle Handle() const;
  // Applies `hook` to the application window now, and from then on to every form's
  // window each time before the window is shown.
  void HookWindows(void (*hook)(WindowHandle));
  void PrepareWindow(WindowHandle window) const;

 private:
  void StartDesktop();
  void StopDesktop();
  void Quit();
  void ShowErrorBox(const std::string& message);

  std::string title_;
  TDesktop desktop_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  void (*hook_)(WindowHandle) = nullptr;
  const char* lostLine_ = nullptr;
  bool (*lost_)() = nullptr;
};

extern TApplication* Application;
