// Image controls: show a picture at its own size from the top-left corner.
#pragma once

#include "control.h"
#include "picture.h"

class TImage : public TControl {
 public:
  using TControl::TControl;
  TPicture Picture;
  bool AutoSize = false;
  bool Stretch = false;
  bool Center = false;
  // Pixels of the bitmap's bottom-left colour let the form show through.
  bool Transparent = false;

  // Call after changing Picture, so that the control shows the new picture.
  void PictureChanged();

  bool SetProperty(const std::string& name, const TFormValue& value, const TReader& reader) override;
  void Loaded() override;
  void CreatePeer() override;

 protected:
  void SyncPeer() override;
};
