// Typed reading of stored values, and binding of handler names.
#include "properties.h"

// Linear search in the order of registration, so with a duplicate name the first entry wins; null
// when none matches. The pointer is into the vector and lasts only until another Component call
// adds to it.
const TFormBindings::Field* TFormBindings::FindField(const std::string& name) const {
  for (const auto& [n, f] : fields_)
    if (n == name) return &f;
  return nullptr;
}

// Same search over the handlers; the first of duplicate names wins.
const TFormBindings::Handler* TFormBindings::FindHandler(const std::string& name) const {
  for (const auto& [n, h] : handlers_)
    if (n == name) return &h;
  return nullptr;
}

int TReader::Integer(const TFormValue& v) {
  if (v.kind != TFormValue::Integer) throw EPropertyError("a number is expected");
  return static_cast<int>(v.integer);
}

std::string TReader::String(const TFormValue& v) {
  if (v.kind != TFormValue::String) throw EPropertyError("a quoted string is expected");
  return v.text;
}

// Only the identifiers True and False, matched exactly by case through Enum; anything else throws.
bool TReader::Boolean(const TFormValue& v) {
  return Enum<bool>(v, {{"True", true}, {"False", false}});
}

std::vector<std::string> TReader::Strings(const TFormValue& v) {
  if (v.kind != TFormValue::Strings) throw EPropertyError("a list of strings in ( ) is expected");
  return v.items;
}

// Throws unless the value is an identifier naming a registered handler.
const TFormBindings::Handler& TReader::Find(const TFormValue& v) const {
  if (v.kind != TFormValue::Identifier) throw EPropertyError("a handler name is expected");
  const TFormBindings::Handler* h = bindings_.FindHandler(v.text);
  if (!h) throw EPropertyError("the form has no handler '" + Excerpt(v.text) + "'");
  return *h;
}

// The closure copies the handler's std::function but keeps only a pointer to the form, so the
// event must not outlive the form. A Close or KeyPress handler under this name throws.
TNotifyEvent TReader::NotifyEvent(const TFormValue& v) const {
  const auto* h = std::get_if<TFormBindings::Notify>(&Find(v));
  if (!h) throw EPropertyError("handler '" + Excerpt(v.text) + "' does not fit this event");
  TForm* form = &form_;
  return [form, h = *h](TObject* sender) { h(*form, sender); };
}

TCloseEvent TReader::CloseEvent(const TFormValue& v) const {
  const auto* h = std::get_if<TFormBindings::Close>(&Find(v));
  if (!h) throw EPropertyError("handler '" + Excerpt(v.text) + "' does not fit this event");
  TForm* form = &form_;
  return [form, h = *h](TObject* sender, TCloseAction& action) { h(*form, sender, action); };
}

// Same binding as NotifyEvent, for handlers that may change the key.
TKeyPressEvent TReader::KeyPressEvent(const TFormValue& v) const {
  const auto* h = std::get_if<TFormBindings::KeyPress>(&Find(v));
  if (!h) throw EPropertyError("handler '" + Excerpt(v.text) + "' does not fit this event");
  TForm* form = &form_;
  return [form, h = *h](TObject* sender, char& key) { h(*form, sender, key); };
}
