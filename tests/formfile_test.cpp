// The form-file reader and the form loader: what they accept, and errors that name file and line.
#include <gtest/gtest.h>

#include "toolkit/button.h"
#include "toolkit/form.h"
#include "toolkit/formfile.h"
#include "toolkit/label.h"
#include "toolkit/memo.h"

namespace {

// `depth` objects, each inside the one before.
std::string Nested(int depth) {
  // Object k opens on line k. For depth 3 the text is three "object Inner: TInner" lines, then
  // three "end" lines, six lines in all.
  std::string text;
  for (int i = 0; i < depth; ++i) text += "object Inner: TInner\n";
  for (int i = 0; i < depth; ++i) text += "end\n";
  return text;
}

}  // namespace

// The expected values follow the reader's quoting: a doubled quote inside a string is one quote,
// #169 puts the byte 0xA9 between two pieces, and a trailing '+' joins the string on the next
// line.
TEST(FormFile, ReadsEveryKindOfValue) {
  const TFormObject top = ReadFormFile(R"(object frmTest: TfrmTest
  Left = -12
  Caption = 'It''s'#169' here'
  Style = [fsBold, fsUnderline]
  Empty = []
  Align = alClient
  Long =
    'first ' +
    'second'
  Lines.Strings = (
    'one'
    ''
    'three)')

  object Child: TLabel
    Top = 7
  end
end
)",
                                       "test.dfm");
  EXPECT_EQ(top.name, "frmTest");
  EXPECT_EQ(top.className, "TfrmTest");
  // Seven, because the nested object goes into children rather than properties.
  ASSERT_EQ(top.properties.size(), 7u);
  EXPECT_EQ(top.properties[0].value.integer, -12);
  EXPECT_EQ(top.properties[1].value.text, "It's\xA9 here");
  EXPECT_EQ(top.properties[2].value.items, (std::vector<std::string>{"fsBold", "fsUnderline"}));
  EXPECT_TRUE(top.properties[3].value.items.empty());
  // alClient is a bare word, so it is kept as kind Identifier rather than read as a number or a
  // string.
  EXPECT_EQ(top.properties[4].value.kind, TFormValue::Identifier);
  EXPECT_EQ(top.properties[5].value.text, "first second");
  EXPECT_EQ(top.properties[6].name, "Lines.Strings");
  // The parenthesis inside 'three)' belongs to the string; only the one after the closing quote
  // ends the list.
  EXPECT_EQ(top.properties[6].value.items, (std::vector<std::string>{"one", "", "three)"}));
  ASSERT_EQ(top.children.size(), 1u);
  EXPECT_EQ(top.children[0].line, 15);
  EXPECT_EQ(top.children[0].properties[0].line, 16);
}

TEST(FormFile, ReadsObjectsNestedUpToTheLimit) {
  TFormObject object = ReadFormFile(Nested(32), "deep.dfm");
  int depth = 1;
  // The child is copied into a temporary first, so the assignment never reads from a member of the
  // object it overwrites. Depth starts at 1 for the top object, so 31 steps down give 32.
  for (; !object.children.empty(); ++depth) object = TFormObject(object.children[0]);
  EXPECT_EQ(depth, 32);
}

TEST(FormFile, MalformedTextNamesFileAndLine) {
  const struct {
    std::string text;
    int line;
  } cases[] = {
      {"object frmA TfrmA\nend\n", 1},
      {"object frmA: TfrmA\n  Left 12\nend\n", 2},
      {"object frmA: TfrmA\n  Left = 12a\nend\n", 2},
      {"object frmA: TfrmA\n  Caption = 'open\nend\n", 2},
      {"object frmA: TfrmA\n  Caption = 'a' +\n  12\nend\n", 3},
      {"object frmA: TfrmA\n  Style = [fsBold,]\nend\n", 2},
      {"object frmA: TfrmA\n  Lines.Strings = (\n    'a'\n", 4},
      {"object frmA: TfrmA\n  Left = 1\n", 1},
      {"object frmA: TfrmA\nend\nend\n", 3},
      {"", 1},
      {Nested(33), 33},
      {Nested(30000), 33},
  };
  for (const auto& c : cases) {
    try {
      ReadFormFile(c.text, "bad.dfm");
      ADD_FAILURE() << "accepted: " << c.text.substr(0, 200);
    } catch (const EFormError& e) {
      EXPECT_EQ(e.file, "bad.dfm") << c.text.substr(0, 200);
      EXPECT_EQ(e.line, c.line) << c.text.substr(0, 200) << " -> " << e.what();
      // rfind at position 0 is a prefix test: the message must begin with "file(line): ".
      EXPECT_EQ(std::string(e.what()).rfind("bad.dfm(" + std::to_string(c.line) + "): ", 0), 0u) << e.what();
    }
  }
}

// Exactly the 32-bit signed range is read. Leading zeros and a minus before zero are allowed.
TEST(FormFile, ReadsTheWholeRangeOfAnInt) {
  const struct {
    const char* value;
    bool read;
    long long integer;
  } cases[] = {
      {"-2147483648", true, -2147483648LL},
      {"2147483647", true, 2147483647},
      {"-0", true, 0},
      {"007", true, 7},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999999999", false, 0},
      {"-99999999999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    const std::string text = std::string("object frmA: TfrmA\n  Left = ") + c.value + "\nend\n";
    try {
      const TFormObject top = ReadFormFile(text, "range.dfm");
      EXPECT_TRUE(c.read) << "accepted " << c.value;
      ASSERT_EQ(top.properties.size(), 1u);
      EXPECT_EQ(top.properties[0].value.integer, c.integer) << c.value;
    } catch (const EFormError& e) {
      EXPECT_FALSE(c.read) << c.value << " -> " << e.what();
      EXPECT_EQ(e.line, 2) << c.value;
      EXPECT_NE(std::string(e.what()).find("out of range"), std::string::npos) << e.what();
    }
  }
}

// A quoted excerpt shows control bytes, bytes above 0x7E and NUL as \xNN, and a backslash as \\.
// It is cut to 40 characters plus "...": '1x' plus 38 digits, or 40 digits.
TEST(FormFile, ErrorsQuoteAShortEscapedExcerpt) {
  using namespace std::string_literals;
  // A line of 100000 digits would break the 120-byte limit many times over if it were quoted
  // uncut.
  const std::string longLine(100000, '7');
  const struct {
    std::string text;
    std::string quoted;  // what the message must hold, escaped
  } cases[] = {
      {"object frmA: TfrmA\n  Left = 1\0002\nend\n"s, "'1\\x002' is not a number"},
      {"object frmA: TfrmA\n  Le\x1b[31mft = 1\nend\n"s, "'Le\\x1b[31mft' is not a property name"},
      {"object frmA: TfrmA\n  Caption = 'a'\0'b'\nend\n"s, "unexpected '\\x00' in a string"},
      {"object frmA: TfrmA\n  Style = [fs\x7f\xff]\nend\n"s, "'fs\\x7f\\xff' is not a set member"},
      {"object frmA: TfrmA\n  Value = @\\\x01\r\nend\n"s, "'@\\\\\\x01' is not a value"},
      {"object frmA: TfrmA\n  Left = 1x" + longLine + "\nend\n", "'1x" + longLine.substr(0, 38) + "...' is not a number"},
      {"object frmA: TfrmA\n  Left = " + longLine + "\nend\n", "'" + longLine.substr(0, 40) + "...' is out of range"},
  };
  for (const auto& c : cases) {
    try {
      ReadFormFile(c.text, "bad.dfm");
      ADD_FAILURE() << "accepted: " << Excerpt(c.text);
    } catch (const EFormError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.quoted), std::string::npos) << message;
      EXPECT_LT(message.size(), 120u) << message;
      // Every byte of the message must be printable ASCII, 0x20 to 0x7E, so no raw escape sequence
      // or NUL from the file reaches the output.
      for (const char ch : message)
        EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << "raw byte " << int(static_cast<unsigned char>(ch)) << " in " << Excerpt(message);
    }
  }
}

namespace {

// The bindings tie names in the form file to this form's fields and methods. The loader fills
// lblName and btnGo through them, and resolves OnClick names against them.
class TfrmProbe : public TForm {
 public:
  explicit TfrmProbe(TComponent* AOwner) : TForm(AOwner) {}
  const TFormBindings& Bindings() const override {
    // As a function-local static, this table is built on the first call and shared by every
    // TfrmProbe.
    static const TFormBindings bindings = TFormBindings("probe.dfm")
                                              .Component("lblName", &TfrmProbe::lblName)
                                              .Component("btnGo", &TfrmProbe::btnGo)
                                              .On("btnGoClick", &TfrmProbe::btnGoClick)
                                              .On("FormClose", &TfrmProbe::FormClose);
    return bindings;
  }
  TLabel* lblName = nullptr;
  TButton* btnGo = nullptr;
  int clicks = 0;
  void btnGoClick(TObject*) { ++clicks; }
  // FormClose has the close-event signature, unlike btnGoClick, so naming it in an OnClick is
  // refused as a handler of another kind.
  void FormClose(TObject*, TCloseAction&) {}
};

const char* const kProbe = R"(object frmProbe: TfrmProbe
  Caption = 'Probe'
  object lblName: TLabel
    Caption = 'Name'
  end
  object btnGo: TButton
    ModalResult = 1
    OnClick = btnGoClick
  end
end
)";

}  // namespace

TEST(FormLoader, BindsComponentsAndHandlersByName) {
  TfrmProbe form(nullptr);
  form.CreateFrom(kProbe, "probe.dfm");
  ASSERT_NE(form.lblName, nullptr);
  ASSERT_NE(form.btnGo, nullptr);
  EXPECT_EQ(form.Caption, "Probe");
  EXPECT_EQ(form.lblName->Caption(), "Name");
  // The test expects one click to run btnGoClick once and, through the button's ModalResult = 1,
  // to set the form's ModalResult to mrOk.
  form.btnGo->Click();
  EXPECT_EQ(form.clicks, 1);
  EXPECT_EQ(form.ModalResult, mrOk);
}

TEST(FormLoader, WhatTheFormLacksIsAnErrorAtItsLine) {
  // Each case changes one line of a good form file; the error must point at that line.
  const struct {
    const char* from;
    const char* to;
    int line;
  } cases[] = {
      {"    Caption = 'Name'", "    Colour = 'Name'", 4},                  // unknown property
      {"    OnClick = btnGoClick", "    OnClick = btnStopClick", 8},       // unknown handler
      {"    OnClick = btnGoClick", "    OnClick = FormClose", 8},          // handler of another kind
      {"    ModalResult = 1", "    ModalResult = 'one'", 7},               // wrong kind of value
      {"  object btnGo: TButton", "  object btnGo: TSlider", 6},           // unknown class
      {"  object btnGo: TButton", "  object btnStop: TButton", 6},         // no such field
      {"  object lblName: TLabel", "  object lblName: TButton", 3},        // field of another class
      {"object frmProbe: TfrmProbe", "object frmProbe: TfrmOther", 1},     // form of another class
  };
  for (const auto& c : cases) {
    std::string text = kProbe;
    // Only the first match is replaced. Each from string occurs once in kProbe, so exactly one
    // line changes.
    text.replace(text.find(c.from), std::string(c.from).size(), c.to);
    // Each case gets a fresh form, so fields bound by an earlier case cannot make a later one
    // pass.
    TfrmProbe form(nullptr);
    try {
      form.CreateFrom(text, "probe.dfm");
      ADD_FAILURE() << "accepted: " << c.to;
    } catch (const EFormError& e) {
      EXPECT_EQ(e.line, c.line) << c.to << " -> " << e.what();
      EXPECT_EQ(e.file, "probe.dfm");
    }
  }
}

namespace {

class TfrmTabs : public TForm {
 public:
  explicit TfrmTabs(TComponent* AOwner) : TForm(AOwner) {}
  const TFormBindings& Bindings() const override {
    static const TFormBindings bindings = TFormBindings("tabs.dfm")
                                              .Component("btnLast", &TfrmTabs::btnLast)
                                              .Component("memHidden", &TfrmTabs::memHidden)
                                              .Component("btnFirst", &TfrmTabs::btnFirst)
                                              .Component("btnSkipped", &TfrmTabs::btnSkipped)
                                              .Component("lblText", &TfrmTabs::lblText);
    return bindings;
  }
  TButton* btnLast = nullptr;
  TMemo* memHidden = nullptr;
  TButton* btnFirst = nullptr;
  TButton* btnSkipped = nullptr;
  TLabel* lblText = nullptr;
};

}  // namespace

// The stored order, TabOrder values, TabStop and Visible are chosen so that each rule of the tab
// list changes the expected result.
TEST(FormLoader, TabGoesByTabOrderThenStoredOrderAndPassesOverWhatIsNoTabStop) {
  TfrmTabs form(nullptr);
  form.CreateFrom(R"(object frmTabs: TfrmTabs
  object btnLast: TButton
    TabOrder = 2
  end
  object memHidden: TMemo
    TabOrder = 0
    Visible = False
  end
  object btnFirst: TButton
    TabOrder = 0
  end
  object btnSkipped: TButton
    TabOrder = 0
    TabStop = False
  end
  object lblText: TLabel
  end
end
)",
                  "tabs.dfm");
  // Controls are sorted by TabOrder, and ties keep their stored order: memHidden and btnFirst
  // (both 0) in file order, then btnLast (2). btnSkipped is left out for TabStop = False, the
  // label is absent, and the hidden memo stays in the list.
  EXPECT_EQ(form.TabList(), (std::vector<TWinControl*>{form.memHidden, form.btnFirst, form.btnLast}));
  // The focus starts at the first that shows.
  EXPECT_EQ(form.FirstTabStop(), form.btnFirst);
}
