// Memos: a box of text lines, here used read-only with a vertical scroll bar.
#pragma once

#include <vector>

#include "control.h"

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TMemo : public TWinControl {
 public:
  using TWinControl::TWinControl;
  std::vector<std::string> Lines;
  bool ReadOnly = false;
  bool WordWrap = true;
  // Enter belongs to the memo while it has the focus, not to the form's Default button.
  bool WantReturns = true;
  TScrollStyle ScrollBars = ssNone;

  bool SetProperty(const std::string& name, const TFormValue& value, const TReader& reader) override;
  void CreatePeer() override;
};
