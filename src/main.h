// The flip screen: the user's own desktop, turned over, covering the primary screen.
#pragma once

#include <functional>
#include <memory>

#include "toolkit/bitmap.h"
#include "toolkit/form.h"
#include "toolkit/image.h"

// The three ways of turning the picture over; the unchanged picture is not among them.
enum FlipMode { fmMirror, fmFlip, fmTurn };

struct FlipFlags {
  bool flipVertical;
  bool flipHorizontal;
};
FlipFlags FlagsOf(FlipMode mode);
// Draws the mode with `random`, which returns a number below its argument.
FlipMode DrawFlipMode(const std::function<int(int)>& random);

class TfrmMain : public TForm {
 public:
  explicit TfrmMain(TComponent* AOwner) : TForm(AOwner) {}
  const TFormBindings& Bindings() const override;

  TImage* Image1 = nullptr;
  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormKeyPress(TObject* Sender, char& Key);
  void Image1Click(TObject* Sender);

 private:
  friend class FlipTest;
  static std::unique_ptr<TBitmap> MirrorBitmap(bool flipVertical, bool flipHorizontal, const TBitmap& source);
};

extern TfrmMain* frmMain;
