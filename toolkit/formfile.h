// The form-file reader: turns a form's text description into a tree of objects and settings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "classes.h"

// A malformed form file, or one that names something the program does not have.
// The message starts with the file name and the line, as compilers do.
class EFormError : public Exception {
 public:
  EFormError(const std::string& file, int line, const std::string& what);
  std::string file;
  int line;
};

struct TFormValue {
  enum Kind { Integer, String, Identifier, Set, Strings };
  Kind kind = Integer;
  long long integer = 0;
  std::string text;                // String and Identifier
  std::vector<std::string> items;  // Set and Strings
};

struct TFormProperty {
  std::string name;  // may be dotted: Font.Height
  TFormValue value;
  int line = 0;
};

struct TFormObject {
  std::string name;
  std::string className;
  int line = 0;
  std::vector<TFormProperty> properties;
  std::vector<TFormObject> children;
};

// A piece of text from outside (a form file's, a setting's) fit to quote in an error
// message: its first few dozen characters, with every byte that is not plain printable
// text (a NUL, a control character, a byte of a damaged file) written as \xNN.
std::string Excerpt(std::string_view text);

// Reads one form file holding exactly one top-level object.
TFormObject ReadFormFile(std::string_view text, const std::string& fileName);
