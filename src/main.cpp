// The flip screen: start-up grab and flip, and the end-of-run sequence.
#include "main.h"

#include "platform/screen.h"
#include "platform/taskbar.h"
#include "splash.h"
#include "toolkit/application.h"
#include "toolkit/label.h"
#include "toolkit/random.h"
#include "toolkit/screen.h"

TfrmMain* frmMain = nullptr;

const TFormBindings& TfrmMain::Bindings() const {
  static const TFormBindings bindings = TFormBindings("TfrmMain")
                                            .Component("Image1", &TfrmMain::Image1)
                                            .On("FormCreate", &TfrmMain::FormCreate)
                                            .On("FormClose", &TfrmMain::FormClose)
                                            .On("FormKeyPress", &TfrmMain::FormKeyPress)
                                            .On("Image1Click", &TfrmMain::Image1Click);
  return bindings;
}

FlipFlags FlagsOf(FlipMode mode) {
  switch (mode) {
    case fmMirror: return {false, true};
    case fmFlip: return {true, false};
    case fmTurn: break;
  }
  return {true, true};
}

FlipMode DrawFlipMode(const std::function<int(int)>& random) {
  switch (random(3)) {
    case 0: return fmMirror;
    case 1: return fmFlip;
    default: return fmTurn;
  }
}

std::unique_ptr<TBitmap> TfrmMain::MirrorBitmap(bool flipVertical, bool flipHorizontal, const TBitmap& source) {
  auto result = std::make_unique<TBitmap>();
  const int w = source.Width(), h = source.Height();
  result->SetWidth(w);
  result->SetHeight(h);
  result->SetPixelFormat(source.PixelFormat());
  // The origin is the last row or column, not one past it, so that every row and column
  // lands exactly once.
  const int top = flipVertical ? h - 1 : 0, bottom = flipVertical ? -1 : h;
  const int left = flipHorizontal ? w - 1 : 0, right = flipHorizontal ? -1 : w;
  StretchCopy(*result, left, top, right - left, bottom - top, source);
  return result;
}

void TfrmMain::FormCreate(TObject*) {
  Randomize();
  // From here on no window of the program shows on the taskbar or in the task switcher.
  Application->HookWindows(platform::KeepOffTaskbar);
  // The grab gives the screen as the user saw it, kept before the taskbar goes.
  platform::KeepScreen();
  platform::HideTaskbar();
  // The flip screen and the grab are both the primary screen's size in device pixels, as the
  // desktop told the toolkit when the program connected.
  Height = Screen->Height();
  Width = Screen->Width();

  {
    auto grab = std::make_unique<TBitmap>();
    platform::ScreenContext* dc = platform::GetScreenContext();
    struct Release {
      platform::ScreenContext* dc;
      ~Release() { platform::ReleaseScreenContext(dc); }
    } release{dc};
    grab->SetPixelFormat(pf24bit);
    grab->SetWidth(Width);
    grab->SetHeight(Height);
    platform::CopyScreen(dc, 0, 0, grab->Width(), grab->Height(), grab->ScanLine(0), grab->Stride());
    Image1->Picture.Assign(grab.get());
  }

  const FlipFlags flags = FlagsOf(DrawFlipMode(Random));
  std::unique_ptr<TBitmap> turned = MirrorBitmap(flags.flipVertical, flags.flipHorizontal, *Image1->Picture.Bitmap());
  Image1->Picture.Assign(turned.get());
  Image1->PictureChanged();
}

void TfrmMain::FormClose(TObject*, TCloseAction&) {
  platform::ShowTaskbar();
  Hide();
  frmSplash->lblVersion->SetCaption(frmSplash->lblVersion->Caption() + "1.00");
  frmSplash->ShowModal();
}

void TfrmMain::FormKeyPress(TObject*, char&) { Close(); }

void TfrmMain::Image1Click(TObject*) { Close(); }
