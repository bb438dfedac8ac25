// Labels: a line of text, or a block wrapped at the label's width.
#pragma once

#include "control.h"

class TLabel : public TControl {
 public:
  using TControl::TControl;
  bool AutoSize = true;
  bool WordWrap = false;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);

  bool SetProperty(const std::string& name, const TFormValue& value, const TReader& reader) override;
  void Loaded() override;
  void CreatePeer() override;

 protected:
  void SyncPeer() override;

 private:
  void AdjustSize();
  std::string caption_;
};

// The size a line of text takes in a font, from the desktop's own font metrics.
struct TTextExtent {
  int Width = 0, Height = 0;
};
TTextExtent TextExtent(const TFont& font, const std::string& text);
