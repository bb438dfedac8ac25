// Push buttons: the modal result and the settings.
#include "button.h"

#include "form.h"

// A nonzero ModalResult reaches the parent before OnClick runs, so the handler already sees the
// result set; mrNone leaves the parent's value alone.
void TButton::Click() {
  if (Parent() && ModalResult != mrNone) Parent()->ModalResult = ModalResult;
  TControl::Click();
}

bool TButton::SetProperty(const std::string& name, const TFormValue& v, const TReader& reader) {
  // Unknown names go on to TWinControl, which adds its own before TControl.
  if (name == "Caption") Caption = TReader::String(v);
  else if (name == "Default") Default = TReader::Boolean(v);
  else if (name == "Cancel") Cancel = TReader::Boolean(v);
  else if (name == "ModalResult") ModalResult = TReader::Integer(v);
  else return TWinControl::SetProperty(name, v, reader);
  return true;
}
