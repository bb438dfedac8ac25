// Forms: top-level windows whose layout and settings come from an embedded form file.
#pragma once

#include <string>

#include "control.h"

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum TPosition { poDesigned, poScreenCenter };
enum TFormStyle { fsNormal, fsStayOnTop };

// Virtual key codes of the dialog keys.
constexpr int vkReturn = 13;
constexpr int vkEscape = 27;

class TButton;

class TForm : public TControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  // The form's size is its client area; the frame belongs to the window manager.
  int ClientWidth() const { return Width; }
  int ClientHeight() const { return Height; }

  std::string Caption;
  TFormBorderStyle BorderStyle = bsSizeable;
  TPosition Position = poDesigned;
  TFormStyle FormStyle = fsNormal;
  TModalResult ModalResult = mrNone;
  TNotifyEvent OnCreate;
  TCloseEvent OnClose;
  TKeyPressEvent OnKeyPress;

  bool Showing() const { return showing_; }
  void Show();
  void Hide();
  // Asks the form to close: a modal form ends with mrCancel; any other form runs
  // OnClose, and the main form then ends the application.
  void Close();
  // Shows the form and runs a nested message loop until it has a modal result.
  TModalResult ShowModal();

  // Reads the form file named by the form's bindings, creates its components, binds
  // them and its handlers by name, and runs OnCreate. Called once, by the application.
  void Create();
  // The same, from form-file text held elsewhere; `file` names it in errors.
  void CreateFrom(std::string_view text, const std::string& file);
  virtual const TFormBindings& Bindings() const = 0;

  // Events from the desktop.
  void KeyPress(char key);
  // The desktop took away the place of a form that covers the screen (hid or minimised it,
  // put another window above it, or its screen went). Such a form has no frame and no
  // taskbar button to bring it back by, so it closes, as if the user had closed it.
  void PlaceLost();
  // Enter and Escape, before they are typed: true when a Default or Cancel button took it.
  bool DialogKey(int key);
  // The controls that Tab reaches, in the order it reaches them: those with TabStop, by
  // TabOrder, and in stored order where two share one. Shown or not; a backend passes
  // over those the desktop does not show.
  std::vector<TWinControl*> TabList() const;
  // The first shown control that Tab reaches, which gets the focus when the form is shown.
  TWinControl* FirstTabStop() const;
  // True when the form, without a frame, fills the screen exactly.
  bool CoversScreen() const;
  // Where the form goes on the screen, in form pixels.
  TRect ScreenRect() const;

  bool SetProperty(const std::string& name, const TFormValue& value, const TReader& reader) override;
  void CreatePeer() override;

 protected:
  void SyncPeer() override;

 private:
  void ShowPeer(bool modal);
  void HidePeer();
  TControl* FocusedControl() const;
  std::vector<TControl*> Controls() const;

  bool showing_ = false;
  bool modal_ = false;
  bool closing_ = false;
};
