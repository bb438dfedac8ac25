// Controls: the visible components a form holds, with the settings they all share, and the
// windowed controls among them, which take the keyboard's focus.
#pragma once

#include <string>

#include "classes.h"
#include "font.h"
#include "properties.h"

class TForm;

enum TAlign { alNone, alClient };

struct TRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TRect&) const = default;
};

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  int Left = 0, Top = 0, Width = 0, Height = 0;
  TAlign Align = alNone;
  TCursor Cursor = crDefault;
  std::string Hint;
  bool ShowHint = false;
  bool Visible = true;
  bool ParentFont = true;
  TFont Font;
  TNotifyEvent OnClick;

  TForm* Parent() const { return parent_; }
  void SetParent(TForm* parent) { parent_ = parent; }
  // Where the control sits in its form's client area, after alignment.
  TRect BoundsRect() const;
  // The font the control draws with: its own, or its form's.
  const TFont& EffectiveFont() const;

  virtual void Click();
  // Reads one stored setting; false when the control has no setting of that name.
  virtual bool SetProperty(const std::string& name, const TFormValue& value, const TReader& reader);
  // Called once every stored setting has been read.
  virtual void Loaded() {}

  // The native side, made by the backend when the form is first shown.
  struct Peer;
  Peer* GetPeer() const { return peer_; }
  virtual void CreatePeer() = 0;
  // Brings the native side up to date after a change of settings.
  void Changed();

 protected:
  virtual void SyncPeer();
  Peer* peer_ = nullptr;

 private:
  TForm* parent_ = nullptr;
};

// A control that can hold the keyboard's focus, and where Tab takes it among its form's.
class TWinControl : public TControl {
 public:
  using TControl::TControl;
  int TabOrder = 0;
  bool TabStop = true;

  bool SetProperty(const std::string& name, const TFormValue& value, const TReader& reader) override;
};
