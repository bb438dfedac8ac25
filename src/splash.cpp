// The about box: the maker's links and the way to the disclaimer.
#include "splash.h"

#include "copyright.h"
#include "platform/shell.h"

// The one about box, set when main creates it with Application->CreateForm; TfrmMain::FormClose
// uses it unchecked, adding to lblVersion's caption and showing the box modally, so it must exist
// before the flip screen can close.
TfrmSplash* frmSplash = nullptr;

namespace {
// The maker's web site and support address, as the labels show them.
constexpr const char* kWebSite = "www.marbrin.example";
constexpr const char* kSupportMail = "help@marbrin.example";
}  // namespace

const TFormBindings& TfrmSplash::Bindings() const {
  // Built once, on the first call, and shared by every instance: each form-file name is tied to
  // its member or handler, and a component missing here is never set through it and keeps its null
  // start.
  static const TFormBindings bindings = TFormBindings("TfrmSplash")
                                            .Component("Bevel2", &TfrmSplash::Bevel2)
                                            .Component("Image1", &TfrmSplash::Image1)
                                            .Component("lblVersion", &TfrmSplash::lblVersion)
                                            .Component("Bevel1", &TfrmSplash::Bevel1)
                                            .Component("Image2", &TfrmSplash::Image2)
                                            .Component("Label3", &TfrmSplash::Label3)
                                            .Component("Label4", &TfrmSplash::Label4)
                                            .Component("Label5", &TfrmSplash::Label5)
                                            .Component("Label6", &TfrmSplash::Label6)
                                            .Component("Label7", &TfrmSplash::Label7)
                                            .Component("Bevel3", &TfrmSplash::Bevel3)
                                            .Component("Label1", &TfrmSplash::Label1)
                                            .Component("Label2", &TfrmSplash::Label2)
                                            .Component("btnClose", &TfrmSplash::btnClose)
                                            .Component("btnDisclaimer", &TfrmSplash::btnDisclaimer)
                                            .On("Label4Click", &TfrmSplash::Label4Click)
                                            .On("Label5Click", &TfrmSplash::Label5Click)
                                            .On("btnDisclaimerClick", &TfrmSplash::btnDisclaimerClick);
  return bindings;
}

void TfrmSplash::Label4Click(TObject*) {
  // The address is the site constant with scheme and page around it; OpenAddress starts the opener
  // without waiting for it, so the click returns at once and a failure to start goes unreported.
  platform::OpenAddress(std::string("http://") + kWebSite + "/redir/vorlix.htm");
}

void TfrmSplash::Label5Click(TObject*) {
  platform::OpenAddress(std::string("mailto:") + kSupportMail + "?subject=Vorlix support");
}

// frmCopyright is created in main right after this box and before Run, so it is set by the time
// any click reaches here.
void TfrmSplash::btnDisclaimerClick(TObject*) { frmCopyright->ShowModal(); }
