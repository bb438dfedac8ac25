// The program's real form files: they load, and the settings the program relies on hold.
#include <gtest/gtest.h>

#include "copyright.h"
#include "main.h"
#include "splash.h"
#include "toolkit/formfile.h"
#include "toolkit/resource.h"
#include "toolkit/screen.h"

namespace {

// A whole-number property of a form as its form file states it: the layout is the form
// file's to choose, and the tests check that the form takes it as stated.
long long Stated(const std::string& formClass, const std::string& property) {
  const TFormObject top = ReadFormFile(ResourceBytes(formClass), formClass);
  for (const TFormProperty& p : top.properties) {
    if (p.name == property) return p.value.integer;
  }
  ADD_FAILURE() << formClass << " states no " << property;
  return -1;
}

}  // namespace

TEST(Forms, AboutBoxHasItsComponentsInStoredOrder) {
  TfrmSplash form(nullptr);
  form.Create();
  EXPECT_EQ(form.Caption, "About Vorlix");
  EXPECT_EQ(form.ClientWidth(), Stated("TfrmSplash", "ClientWidth"));
  EXPECT_EQ(form.ClientHeight(), Stated("TfrmSplash", "ClientHeight"));
  EXPECT_EQ(form.BorderStyle, bsDialog);
  EXPECT_EQ(form.FormStyle, fsStayOnTop);
  EXPECT_EQ(form.Position, poScreenCenter);
  std::vector<std::string> names;
  for (TComponent* c : form.Components()) names.push_back(c->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Bevel2", "Image1", "lblVersion", "Bevel1", "Image2", "Label3", "Label4",
                                             "Label5", "Label6", "Label7", "Bevel3", "Label1", "Label2", "btnClose",
                                             "btnDisclaimer"}));
  EXPECT_EQ(form.lblVersion->Caption(), "Vorlix v");
  EXPECT_EQ(form.lblVersion->EffectiveFont().Height, -16);
  // The pictures are the program's own, at their stated sizes.
  EXPECT_EQ(form.Image1->Width, 32);
  EXPECT_EQ(form.Image1->Picture.Bitmap()->Height(), 32);
  EXPECT_EQ(form.Image2->Picture.Bitmap()->Width(), 125);
  EXPECT_EQ(form.Image2->Picture.Bitmap()->Height(), 72);
  EXPECT_EQ(form.Image2->Picture.Bitmap()->PixelFormat(), pf24bit);
  // The links look like links and the hinted components show their hints.
  for (TLabel* link : {form.Label4, form.Label5, form.Label6}) {
    EXPECT_EQ(link->EffectiveFont().Color, clBlue) << link->Name;
    EXPECT_EQ(link->EffectiveFont().Style, unsigned(fsUnderline)) << link->Name;
    EXPECT_EQ(link->Cursor, crHandPoint) << link->Name;
    EXPECT_TRUE(link->ShowHint && !link->Hint.empty()) << link->Name;
    EXPECT_TRUE(link->OnClick) << link->Name;
  }
  EXPECT_TRUE(form.Image2->OnClick);
  // Close is where the focus starts; Enter and Escape both reach it.
  EXPECT_EQ(form.FirstTabStop(), form.btnClose);
  EXPECT_TRUE(form.btnClose->Default && form.btnClose->Cancel);
  EXPECT_EQ(form.btnClose->ModalResult, mrOk);
  // Labels that are not wrapped fit inside the box.
  for (TComponent* c : form.Components()) {
    if (auto* label = dynamic_cast<TLabel*>(c)) {
      EXPECT_LE(label->Left + label->Width, form.ClientWidth()) << label->Name;
    }
  }
}

TEST(Forms, DialogKeysPressTheDefaultAndCancelButtons) {
  TfrmSplash form(nullptr);
  form.Create();
  for (int key : {vkReturn, vkEscape}) {
    form.ModalResult = mrNone;
    EXPECT_TRUE(form.DialogKey(key));
    EXPECT_EQ(form.ModalResult, mrOk);
  }
}

TEST(Forms, DisclaimerTextHasThreeParagraphsOfRunningLines) {
  TfrmCopyright form(nullptr);
  form.Create();
  EXPECT_EQ(form.Caption, "Disclaimer");
  EXPECT_EQ(form.ClientWidth(), Stated("TfrmCopyright", "ClientWidth"));
  EXPECT_EQ(form.ClientHeight(), Stated("TfrmCopyright", "ClientHeight"));
  EXPECT_EQ(form.FormStyle, fsNormal);
  ASSERT_EQ(form.Components().size(), 2u);
  EXPECT_EQ(form.Components()[0], form.Memo1);
  const auto& lines = form.Memo1->Lines;
  ASSERT_EQ(lines.size(), 20u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool gap = i + 1 == 9 || i + 1 == 16;
    EXPECT_EQ(lines[i].empty(), gap) << "line " << i + 1;
    if (!gap) {
      EXPECT_EQ(lines[i].back(), ' ') << "line " << i + 1;
    }
  }
  EXPECT_TRUE(form.Memo1->ReadOnly);
  EXPECT_EQ(form.Memo1->ScrollBars, ssVertical);
  EXPECT_FALSE(form.Memo1->TabStop);
  EXPECT_EQ(form.FirstTabStop(), form.btnClose);
}

TEST(Forms, FlipScreenCoversTheScreenWithTheTurnedGrab) {
  // Without a desktop the grab is black, but sizes and settings are as on a real one.
  TfrmMain form(nullptr);
  form.Create();
  EXPECT_EQ(form.BorderStyle, bsNone);
  EXPECT_EQ(form.Image1->Align, alClient);
  EXPECT_EQ(form.Image1->Cursor, crHelp);
  EXPECT_TRUE(form.OnClose && form.OnKeyPress && form.OnClick && form.Image1->OnClick);
  ASSERT_FALSE(form.Image1->Picture.Empty());
  EXPECT_EQ(form.Image1->Picture.Bitmap()->PixelFormat(), pf24bit);
}
