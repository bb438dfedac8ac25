// Push buttons, with the dialog roles Default (Enter) and Cancel (Escape).
#pragma once

#include "control.h"

class TButton : public TWinControl {
 public:
  using TWinControl::TWinControl;
  std::string Caption;
  bool Default = false;
  bool Cancel = false;
  TModalResult ModalResult = mrNone;

  // Gives the form the button's modal result, then runs OnClick.
  void Click() override;

  bool SetProperty(const std::string& name, const TFormValue& value, const TReader& reader) override;
  void CreatePeer() override;

 protected:
  void SyncPeer() override;
};
