// What a component needs to take its settings from a form file: typed readers for the
// stored values and the form's handler table, through which event names are bound.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "classes.h"
#include "formfile.h"

class TForm;

// A setting whose value does not fit; the form loader adds the file and line.
class EPropertyError : public Exception {
 public:
  using Exception::Exception;
};

// One explicit table per form class: its published components and handlers, by name.
class TFormBindings {
 public:
  using Notify = std::function<void(TForm&, TObject*)>;
  using Close = std::function<void(TForm&, TObject*, TCloseAction&)>;
  using KeyPress = std::function<void(TForm&, TObject*, char&)>;
  using Handler = std::variant<Notify, Close, KeyPress>;
  using Field = std::function<bool(TForm&, TComponent*)>;

  explicit TFormBindings(std::string resource) : resource_(std::move(resource)) {}

  template <class F, class C>
  TFormBindings& Component(const char* name, C* F::*field) {
    fields_.emplace_back(name, [field](TForm& form, TComponent* c) {
      C* typed = dynamic_cast<C*>(c);
      if (typed) static_cast<F&>(form).*field = typed;
      return typed != nullptr;
    });
    return *this;
  }
  template <class F>
  TFormBindings& On(const char* name, void (F::*method)(TObject*)) {
    handlers_.emplace_back(name, Notify([method](TForm& f, TObject* s) { (static_cast<F&>(f).*method)(s); }));
    return *this;
  }
  template <class F>
  TFormBindings& On(const char* name, void (F::*method)(TObject*, TCloseAction&)) {
    handlers_.emplace_back(name, Close([method](TForm& f, TObject* s, TCloseAction& a) {
                             (static_cast<F&>(f).*method)(s, a);
                           }));
    return *this;
  }
  template <class F>
  TFormBindings& On(const char* name, void (F::*method)(TObject*, char&)) {
    handlers_.emplace_back(name, KeyPress([method](TForm& f, TObject* s, char& k) {
                             (static_cast<F&>(f).*method)(s, k);
                           }));
    return *this;
  }

  const std::string& Resource() const { return resource_; }
  const Field* FindField(const std::string& name) const;
  const Handler* FindHandler(const std::string& name) const;

 private:
  std::string resource_;
  std::vector<std::pair<std::string, Field>> fields_;
  std::vector<std::pair<std::string, Handler>> handlers_;
};

// Handed to a component while it reads its settings.
class TReader {
 public:
  TReader(TForm& form, const TFormBindings& bindings) : form_(form), bindings_(bindings) {}

  static int Integer(const TFormValue& v);
  static std::string String(const TFormValue& v);
  static bool Boolean(const TFormValue& v);
  static std::vector<std::string> Strings(const TFormValue& v);
  // An identifier from a fixed list of (name, value) pairs.
  template <class E>
  static E Enum(const TFormValue& v, std::initializer_list<std::pair<const char*, E>> names) {
    if (v.kind == TFormValue::Identifier)
      for (const auto& [name, value] : names)
        if (v.text == name) return value;
    throw EPropertyError("'" + Excerpt(v.text) + "' is not a valid value here");
  }

  TNotifyEvent NotifyEvent(const TFormValue& v) const;
  TCloseEvent CloseEvent(const TFormValue& v) const;
  TKeyPressEvent KeyPressEvent(const TFormValue& v) const;

 private:
  const TFormBindings::Handler& Find(const TFormValue& v) const;
  TForm& form_;
  const TFormBindings& bindings_;
};
