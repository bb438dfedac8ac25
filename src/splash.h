// The about box, shown at the end of every run.
#pragma once

#include "toolkit/bevel.h"
#include "toolkit/button.h"
#include "toolkit/form.h"
#include "toolkit/image.h"
#include "toolkit/label.h"

// Its members start null and are filled from the form file under the names listed in Bindings.
class TfrmSplash : public TForm {
 public:
  explicit TfrmSplash(TComponent* AOwner) : TForm(AOwner) {}
  const TFormBindings& Bindings() const override;

  TBevel* Bevel2 = nullptr;
  TImage* Image1 = nullptr;
  // TfrmMain::FormClose appends the version number to this caption each time it runs, just before
  // showing the box.
  TLabel* lblVersion = nullptr;
  TBevel* Bevel1 = nullptr;
  TImage* Image2 = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* Label4 = nullptr;
  TLabel* Label5 = nullptr;
  TLabel* Label6 = nullptr;
  TLabel* Label7 = nullptr;
  TBevel* Bevel3 = nullptr;
  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TButton* btnClose = nullptr;
  TButton* btnDisclaimer = nullptr;

  // Bound by name in Bindings; Label4 opens the web site, Label5 a support mail.
  void Label4Click(TObject* Sender);
  void Label5Click(TObject* Sender);
  void btnDisclaimerClick(TObject* Sender);
};

extern TfrmSplash* frmSplash;
