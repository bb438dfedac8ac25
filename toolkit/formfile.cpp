// The form-file reader. The format is the classic one:
//
//   object frmSplash: TfrmSplash
//     Caption = 'About Vorlix'
//     Font.Height = -11
//     Font.Style = [fsUnderline]
//     Lines.Strings = (
//       'first line'
//       'last line')
//     object btnClose: TButton
//       ...
//     end
//   end
//
// Strings are quoted with ', a doubled '' stands for one quote, #nn for a character by
// its code, and a long string may be split over lines with a trailing +.
#include "formfile.h"

#include <cctype>
#include <cstdint>

// Caps the output at 40 input bytes, then appends "..." when more follow; the escapes can make the
// result longer than 40 characters. A backslash is doubled, so a real backslash followed by x
// cannot be mistaken for an escape.
std::string Excerpt(std::string_view text) {
  // Enough to find the place in the file; a damaged line may run for megabytes.
  constexpr std::size_t kLongest = 40;
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < kLongest; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\\')
      out += "\\\\";
    else if (byte >= 0x20 && byte < 0x7F)
      out += static_cast<char>(byte);
    else
      out += {'\\', 'x', digits[byte >> 4], digits[byte & 0xF]};
  }
  if (text.size() > kLongest) out += "...";
  return out;
}

// The message reads file(line): what, for example splash.dfm(7): the value is missing.
EFormError::EFormError(const std::string& f, int l, const std::string& what)
    : Exception(f + "(" + std::to_string(l) + "): " + what), file(f), line(l) {}

namespace {

// The forms nest two levels deep; far deeper nesting is a damaged file, and refusing it keeps
// the reader's recursion, and the tree's, well inside the stack.
constexpr int kMaxDepth = 32;

class Reader {
 public:
  // Lines are views into `text`, which must outlive the reader. With <= as the condition, a text
  // ending in '\n' gives a final empty line, and empty text gives one; both count as blank. A
  // trailing '\r' is dropped, so CRLF files read the same.
  Reader(std::string_view text, const std::string& file) : file_(file) {
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines_.push_back(line);
      start = end + 1;
    }
  }

  TFormObject ReadTop() {
    // Blank lines are allowed before and after the single top-level object, and nothing else.
    SkipBlank();
    if (AtEnd()) Fail(1, "the file holds no object");
    TFormObject top = ReadObject(1);
    SkipBlank();
    if (!AtEnd()) Fail(LineNumber(), "text after the end of the top-level object");
    return top;
  }

 private:
  [[noreturn]] void Fail(int line, const std::string& what) const { throw EFormError(file_, line, what); }

  bool AtEnd() const { return index_ >= lines_.size(); }
  int LineNumber() const { return static_cast<int>(index_) + 1; }

  static std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
  }

  void SkipBlank() {
    while (!AtEnd() && Trim(lines_[index_]).empty()) ++index_;
  }

  static bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
  static bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
  static bool IsIdentifier(std::string_view s) {
    if (s.empty() || !IsIdentStart(s[0])) return false;
    for (char c : s)
      if (!IsIdentChar(c)) return false;
    return true;
  }

  // Entered with index_ on the header line. "object frmSplash: TfrmSplash" splits at the first
  // colon into the name frmSplash and the class TfrmSplash, with spaces around each trimmed. A
  // missing 'end' is reported at the header's line.
  TFormObject ReadObject(int depth) {
    const int line = LineNumber();
    if (depth > kMaxDepth) Fail(line, "objects are nested more than " + std::to_string(kMaxDepth) + " deep");
    std::string_view header = Trim(lines_[index_]);
    if (header.substr(0, 7) != "object ") Fail(line, "expected 'object Name: TClass'");
    header = Trim(header.substr(7));
    const std::size_t colon = header.find(':');
    if (colon == std::string_view::npos) Fail(line, "expected 'object Name: TClass'");
    TFormObject object;
    object.line = line;
    object.name = std::string(Trim(header.substr(0, colon)));
    object.className = std::string(Trim(header.substr(colon + 1)));
    if (!IsIdentifier(object.name) || !IsIdentifier(object.className))
      Fail(line, "expected 'object Name: TClass'");
    ++index_;

    for (;;) {
      SkipBlank();
      if (AtEnd()) Fail(line, "object '" + Excerpt(object.name) + "' has no 'end'");
      std::string_view text = Trim(lines_[index_]);
      // Any line that trims to "end" closes this object, whatever its indentation; indentation
      // carries no meaning anywhere.
      if (text == "end") {
        ++index_;
        return object;
      }
      if (text.substr(0, 7) == "object ") {
        object.children.push_back(ReadObject(depth + 1));
        continue;
      }
      object.properties.push_back(ReadProperty());
    }
  }

  // Splits at the first '=', so the value may itself contain '='. Each dotted part must be an
  // identifier: "Font.Height" passes, but "Font." and "Font..Height" fail on an empty part.
  TFormProperty ReadProperty() {
    TFormProperty property;
    property.line = LineNumber();
    std::string_view text = Trim(lines_[index_]);
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) Fail(property.line, "expected 'Name = Value'");
    std::string_view name = Trim(text.substr(0, equals));
    // A dotted name is a chain of identifiers: Font.Height.
    std::size_t from = 0;
    for (;;) {
      std::size_t dot = name.find('.', from);
      // When no dot is left, substr with npos takes the rest of the name.
      if (!IsIdentifier(name.substr(from, dot == std::string_view::npos ? dot : dot - from)))
        Fail(property.line, "'" + Excerpt(name) + "' is not a property name");
      if (dot == std::string_view::npos) break;
      from = dot + 1;
    }
    property.name = std::string(name);
    std::string_view rest = Trim(text.substr(equals + 1));
    ++index_;
    int valueLine = property.line;
    // A long value may start on the line after the '='.
    if (rest.empty() && !AtEnd()) {
      valueLine = LineNumber();
      rest = Trim(lines_[index_]);
      ++index_;
    }
    property.value = ReadValue(rest, valueLine);
    return property;
  }

  // The first character chooses the kind: a quote or # gives a string, - or a digit an integer, [
  // a set, ( a list, and a bare identifier an identifier.
  TFormValue ReadValue(std::string_view text, int line) {
    TFormValue value;
    if (text.empty()) Fail(line, "the value is missing");
    const char first = text[0];
    if (first == '\'' || first == '#') {
      value.kind = TFormValue::String;
      value.text = ReadString(text, line);
      return value;
    }
    if (first == '-' || std::isdigit(static_cast<unsigned char>(first))) {
      value.kind = TFormValue::Integer;
      std::size_t i = first == '-' ? 1 : 0;
      if (i == text.size()) Fail(line, "'" + Excerpt(text) + "' is not a number");
      // The whole range of a 32-bit int, which reaches one further below zero than above.
      const long long limit = first == '-' ? -static_cast<long long>(INT32_MIN) : INT32_MAX;
      long long n = 0;
      for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
          Fail(line, "'" + Excerpt(text) + "' is not a number");
        n = n * 10 + (text[i] - '0');
        if (n > limit) Fail(line, "the number '" + Excerpt(text) + "' is out of range");
      }
      value.integer = first == '-' ? -n : n;
      return value;
    }
    if (first == '[') {
      // A set stays on one line: "[fsBold, fsItalic]" gives two items, "[]" none, and a trailing
      // comma fails.
      value.kind = TFormValue::Set;
      if (text.back() != ']') Fail(line, "a set must end with ']'");
      std::string_view inner = Trim(text.substr(1, text.size() - 2));
      while (!inner.empty()) {
        std::size_t comma = inner.find(',');
        std::string_view item = Trim(inner.substr(0, comma));
        if (!IsIdentifier(item)) Fail(line, "'" + Excerpt(item) + "' is not a set member");
        value.items.emplace_back(item);
        if (comma == std::string_view::npos) break;
        inner = Trim(inner.substr(comma + 1));
        if (inner.empty()) Fail(line, "a set member is missing after ','");
      }
      return value;
    }
    if (first == '(') {
      // The '(' must end its line. Each following line holds one item, and the list closes on a
      // line that is just ")" or on an item ending in ')'.
      value.kind = TFormValue::Strings;
      if (Trim(text.substr(1)) != "") Fail(line, "a list starts with '(' alone on its line");
      for (;;) {
        if (AtEnd()) Fail(line, "the list has no closing ')'");
        const int itemLine = LineNumber();
        std::string_view item = Trim(lines_[index_]);
        ++index_;
        if (item == ")") return value;
        if (item.empty()) Fail(itemLine, "a list item must be a quoted string");
        bool last = !item.empty() && item.back() == ')';
        if (last) item.remove_suffix(1);
        value.items.push_back(ReadString(Trim(item), itemLine));
        if (last) return value;
      }
    }
    if (IsIdentifier(text)) {
      value.kind = TFormValue::Identifier;
      value.text = std::string(text);
      return value;
    }
    Fail(line, "'" + Excerpt(text) + "' is not a value");
  }

  // One string, possibly made of several quoted pieces and #nn codes, possibly continued
  // on the following lines with a trailing '+'.
  std::string ReadString(std::string_view text, int line) {
    std::string result;
    // The outer loop runs once for each physical line. Pieces may be separated by spaces. 'It''s'
    // gives It's, and #65 gives the byte 65. At most four digits are read, so "#00065" stops
    // before the 5, which then fails as unexpected. A '+' counts as a continuation only when
    // nothing but spaces follows it.
    for (;;) {
      std::size_t i = 0;
      bool continued = false;
      while (i < text.size()) {
        const char c = text[i];
        if (c == '\'') {
          ++i;
          for (;;) {
            if (i >= text.size()) Fail(line, "the string has no closing quote");
            if (text[i] == '\'') {
              if (i + 1 < text.size() && text[i + 1] == '\'') {
                result += '\'';
                i += 2;
                continue;
              }
              ++i;
              break;
            }
            result += text[i++];
          }
        } else if (c == '#') {
          ++i;
          int code = 0, digits = 0;
          while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 4) {
            code = code * 10 + (text[i++] - '0');
            ++digits;
          }
          if (digits == 0 || code > 255) Fail(line, "'#' must be followed by a character code up to 255");
          result += static_cast<char>(code);
        } else if (c == '+' && Trim(text.substr(i + 1)).empty()) {
          continued = true;
          break;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
          ++i;
        } else {
          Fail(line, "unexpected '" + Excerpt(text.substr(i, 1)) + "' in a string");
        }
      }
      if (!continued) return result;
      if (AtEnd()) Fail(line, "the string ends with '+' but no line follows");
      // Errors from here on point at the continuation line, which must begin with a quote or '#'.
      line = LineNumber();
      text = Trim(lines_[index_]);
      ++index_;
      if (text.empty() || (text[0] != '\'' && text[0] != '#')) Fail(line, "a string must follow '+'");
    }
  }

  std::string file_;
  std::vector<std::string_view> lines_;
  // The index of the next line to read; the reader only ever moves it forward.
  std::size_t index_ = 0;
};

}  // namespace

TFormObject ReadFormFile(std::string_view text, const std::string& fileName) {
  // The reader is a temporary, and its line views refer to `text`, which the caller keeps alive
  // for the whole call.
  return Reader(text, fileName).ReadTop();
}
