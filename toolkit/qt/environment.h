// Environment variables that tell Qt something, set only for as long as Qt needs them.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace qtbackend {

// Sets an environment variable for as long as the object lives, then puts back what was
// there (or nothing): programs the user starts from here (a link's opener) get the
// environment as the user gave it, not the settings meant for Qt.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    qputenv(name, value);
  }
  ~ScopedVariable() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

}  // namespace qtbackend
