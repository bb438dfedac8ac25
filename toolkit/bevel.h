// Bevels: etched lines and raised or lowered frames that group other controls.
#pragma once

#include "control.h"

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TControl {
 public:
  using TControl::TControl;
  TBevelShape Shape = bsBox;
  TBevelStyle Style = bsLowered;

  // The light and dark lines a bevel is drawn with, in its own coordinates; one list
  // for every desktop, so that bevels look alike wherever the program runs.
  struct TLine {
    int X1, Y1, X2, Y2;  // inclusive ends
    bool Light;
  };
  std::vector<TLine> Lines() const;

  bool SetProperty(const std::string& name, const TFormValue& value, const TReader& reader) override;
  void CreatePeer() override;
};
