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

// `bitmap` as 32-bit pixels (blue, green, red, alpha; not premultiplied) for a picture that
// lets the form show through: a 32-bit bitmap keeps its own alpha; with `transparent`, the
// pixels of a 24-bit bitmap that have its bottom-left pixel's colour get none, the others all.
TBitmap AlphaBitmap(const TBitmap& bitmap, bool transparent);
