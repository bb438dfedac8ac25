// The disclaimer box, reached from the about box.
#pragma once

#include "toolkit/button.h"
#include "toolkit/form.h"
#include "toolkit/memo.h"

class TfrmCopyright : public TForm {
 public:
  explicit TfrmCopyright(TComponent* AOwner) : TForm(AOwner) {}
  const TFormBindings& Bindings() const override;

  TMemo* Memo1 = nullptr;
  TButton* btnClose = nullptr;
};

extern TfrmCopyright* frmCopyright;
