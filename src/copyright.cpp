// The disclaimer box: everything it is lives in its form file.
#include "copyright.h"

TfrmCopyright* frmCopyright = nullptr;

const TFormBindings& TfrmCopyright::Bindings() const {
  static const TFormBindings bindings = TFormBindings("TfrmCopyright")
                                            .Component("Memo1", &TfrmCopyright::Memo1)
                                            .Component("btnClose", &TfrmCopyright::btnClose);
  return bindings;
}
