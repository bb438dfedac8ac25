// The Windows backend: the native windows it makes, and how they take keys, focus and modal turns.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>

#include "copyright.h"
#include "splash.h"
#include "toolkit/application.h"
#include "toolkit/button.h"
#include "toolkit/win32/peer.h"

namespace {

std::wstring ClassOf(HWND w) {
  wchar_t name[256] = {};
  GetClassNameW(w, name, 256);
  return name;
}

std::wstring TextOf(HWND w) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(w)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(w, text.data(), static_cast<int>(text.size()))));
  return text;
}

HWND WindowOf(const TControl* control) { return control->GetPeer()->window; }

// Runs what is waiting in the queue through the toolkit's message loop, without waiting.
void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE)) Application->HandleMessage();
}

// A key as the keyboard sends it to the window with the focus, pressed and released.
void PressKey(UINT vk) {
  HWND focus = GetFocus();
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
  PostMessageW(focus, WM_KEYDOWN, vk, scan | 1);
  PostMessageW(focus, WM_KEYUP, vk, scan | 1 | (LPARAM{3} << 30));
  Pump();
}

// A small form with two buttons, the first in tab order without the Default role.
class TfrmProbe : public TForm {
 public:
  explicit TfrmProbe(TComponent* owner) : TForm(owner) {
    CreateFrom(R"(object frmProbe: TfrmProbe
  BorderStyle = bsDialog
  Caption = 'Probe'
  ClientHeight = 80
  ClientWidth = 200
  Position = poScreenCenter
  OnKeyPress = FormKeyPress
  object btnOk: TButton
    Left = 8
    Top = 8
    Width = 75
    Height = 25
    Caption = '&Ok'
    Default = True
    ModalResult = 1
    TabOrder = 1
  end
  object btnOther: TButton
    Left = 100
    Top = 8
    Width = 75
    Height = 25
    Caption = 'O&ther'
    TabOrder = 0
    OnClick = btnOtherClick
  end
end
)",
               "probe.dfm");
  }
  const TFormBindings& Bindings() const override {
    static const TFormBindings bindings = TFormBindings("probe")
                                              .Component("btnOk", &TfrmProbe::btnOk)
                                              .Component("btnOther", &TfrmProbe::btnOther)
                                              .On("FormKeyPress", &TfrmProbe::FormKeyPress)
                                              .On("btnOtherClick", &TfrmProbe::btnOtherClick);
    return bindings;
  }
  TButton* btnOk = nullptr;
  TButton* btnOther = nullptr;
  std::string keys;
  int otherClicks = 0;
  std::function<void()> onOther;
  void FormKeyPress(TObject*, char& key) { keys += key; }
  void btnOtherClick(TObject*) {
    ++otherClicks;
    if (onOther) onOther();
  }
};

class Win32Backend : public testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }
  // Without windows the modal cases would wait for ever.
  void SetUp() override {
    ASSERT_TRUE(IsWindow(reinterpret_cast<HWND>(Application->Handle()))) << "this Wine makes no windows";
  }
};

TEST_F(Win32Backend, ApplicationWindowIsAHiddenPopUpWhoseExtendedStyleIsExactlyWhatIsSet) {
  Application->SetTitle("Vorlix - by Marbrin Software, Inc.");
  HWND app = reinterpret_cast<HWND>(Application->Handle());
  EXPECT_EQ(ClassOf(app), L"TApplication");
  EXPECT_EQ(TextOf(app), L"Vorlix - by Marbrin Software, Inc.");
  EXPECT_FALSE(IsWindowVisible(app));
  const LONG style = GetWindowLongW(app, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU));
  // A captioned window would read 0x180 here: the system adds the window edge to it.
  SetWindowLongA(app, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
  EXPECT_EQ(GetWindowLongA(app, GWL_EXSTYLE), WS_EX_TOOLWINDOW);
}

TEST_F(Win32Backend, TextIsCodePage1252) {
  EXPECT_EQ(win32backend::Text("caf\xE9 \x80 \xA9"), L"caf\u00E9 \u20AC \u00A9");
  EXPECT_EQ(win32backend::CharFromWide(L'\u20AC'), '\x80');
  EXPECT_EQ(win32backend::CharFromWide(L'\u4E00'), '?');
}

TEST_F(Win32Backend, AboutBoxIsAnOwnedFixedDialogCentredInTheWorkArea) {
  TfrmSplash form(nullptr);
  form.Create();
  form.Show();
  HWND w = WindowOf(&form);
  EXPECT_EQ(ClassOf(w), L"TfrmSplash");
  EXPECT_EQ(TextOf(w), L"About Vorlix");
  EXPECT_EQ(GetWindow(w, GW_OWNER), reinterpret_cast<HWND>(Application->Handle()));
  const LONG style = GetWindowLongW(w, GWL_STYLE), ex = GetWindowLongW(w, GWL_EXSTYLE);
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CHILD));
  EXPECT_TRUE(ex & WS_EX_DLGMODALFRAME);
  EXPECT_TRUE(ex & WS_EX_TOPMOST);
  // The form's size is its client area, at the screen's scale.
  RECT client;
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, win32backend::Scale(358));
  EXPECT_EQ(client.bottom, win32backend::Scale(267));
  RECT outer, work;
  GetWindowRect(w, &outer);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_LE(std::abs((outer.left - work.left) - (work.right - outer.right)), 1);
  EXPECT_LE(std::abs((outer.top - work.top) - (work.bottom - outer.bottom)), 1);

  // Labels are windows whose text is their caption; the buttons are the system's own.
  EXPECT_EQ(ClassOf(WindowOf(form.lblVersion)), L"TLabel");
  EXPECT_EQ(TextOf(WindowOf(form.lblVersion)), L"Vorlix v");
  form.lblVersion->SetCaption(form.lblVersion->Caption() + "1.00");
  EXPECT_EQ(TextOf(WindowOf(form.lblVersion)), L"Vorlix v1.00");
  EXPECT_EQ(ClassOf(WindowOf(form.btnClose)), L"Button");
  EXPECT_EQ(TextOf(WindowOf(form.btnClose)), L"&Close");
  EXPECT_EQ(GetWindowLongW(WindowOf(form.btnClose), GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongW(WindowOf(form.btnDisclaimer), GWL_STYLE) & 0x0F, BS_PUSHBUTTON);
  EXPECT_EQ(GetFocus(), WindowOf(form.btnClose));
  // Bevels only draw on the form; the pictures are windows of their own.
  EXPECT_EQ(form.Bevel1->GetPeer()->window, nullptr);
  EXPECT_EQ(ClassOf(WindowOf(form.Image2)), L"TImage");
  form.Hide();
  EXPECT_FALSE(IsWindowVisible(w));
}

// Both boxes have the system's fixed dialog frame: a caption with a close box only, nothing
// to minimise, maximise or resize them with.
TEST_F(Win32Backend, BothBoxesHaveAFixedDialogFrameWithACloseBoxOnly) {
  TfrmSplash about(nullptr);
  TfrmCopyright disclaimer(nullptr);
  for (TForm* form : std::initializer_list<TForm*>{&about, &disclaimer}) {
    form->Create();
    form->Show();
    HWND w = WindowOf(form);
    SCOPED_TRACE(TextOf(w).c_str());
    const LONG style = GetWindowLongW(w, GWL_STYLE), ex = GetWindowLongW(w, GWL_EXSTYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    EXPECT_TRUE(ex & WS_EX_DLGMODALFRAME);
    form->Hide();
  }
}

TEST_F(Win32Backend, DisclaimerTextIsAReadOnlyEditThatWrapsAndIsNoTabStop) {
  TfrmCopyright form(nullptr);
  form.Create();
  form.Show();
  HWND memo = WindowOf(form.Memo1);
  EXPECT_EQ(ClassOf(memo), L"Edit");
  const LONG style = GetWindowLongW(memo, GWL_STYLE);
  EXPECT_EQ(style & (ES_MULTILINE | ES_READONLY | WS_VSCROLL), ES_MULTILINE | ES_READONLY | WS_VSCROLL);
  EXPECT_FALSE(style & (WS_HSCROLL | ES_AUTOHSCROLL | WS_TABSTOP));
  const std::wstring text = TextOf(memo);
  EXPECT_EQ(text.substr(0, 27), L"Vorlix is a harmless joke. ");
  EXPECT_NE(text.find(L"computer has been turned over. \r\n\r\nThis software"), std::wstring::npos);
  EXPECT_EQ(GetFocus(), WindowOf(form.btnClose));
  // Enter and Escape reach the Close button at once.
  for (UINT key : {VK_RETURN, VK_ESCAPE}) {
    form.ModalResult = mrNone;
    PressKey(key);
    EXPECT_EQ(form.ModalResult, mrOk) << key;
  }
  form.Hide();
}

TEST_F(Win32Backend, KeysTypeCharactersPressAcceleratorsAndMoveTheFocus) {
  TfrmProbe form(nullptr);
  form.Show();
  ASSERT_EQ(GetFocus(), WindowOf(form.btnOther));
  // Shift alone types nothing; a letter that is no accelerator is a key press.
  PressKey(VK_SHIFT);
  EXPECT_EQ(form.keys, "");
  PressKey('X');
  EXPECT_EQ(form.keys, "x");
  // A button's accelerator presses it, without a key press.
  PressKey('T');
  EXPECT_EQ(form.otherClicks, 1);
  EXPECT_EQ(form.keys, "x");
  // Enter presses the focused button, which wears the default look meanwhile.
  PressKey(VK_RETURN);
  EXPECT_EQ(form.otherClicks, 2);
  EXPECT_EQ(form.ModalResult, mrNone);
  EXPECT_EQ(GetWindowLongW(WindowOf(form.btnOther), GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongW(WindowOf(form.btnOk), GWL_STYLE) & 0x0F, BS_PUSHBUTTON);
  // Tab goes round in tab order.
  PressKey(VK_TAB);
  EXPECT_EQ(GetFocus(), WindowOf(form.btnOk));
  EXPECT_EQ(GetWindowLongW(WindowOf(form.btnOther), GWL_STYLE) & 0x0F, BS_PUSHBUTTON);
  PressKey(VK_TAB);
  EXPECT_EQ(GetFocus(), WindowOf(form.btnOther));
  // Escape, with no Cancel button to take it, is typed like any other character.
  PressKey(VK_ESCAPE);
  EXPECT_EQ(form.keys, "x\x1b");
  // The system's close command is the toolkit's Close: an ordinary form hides.
  SendMessageW(WindowOf(&form), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(form.Showing());
  EXPECT_FALSE(IsWindowVisible(WindowOf(&form)));
}

TEST_F(Win32Backend, ModalShowingDisablesTheOtherWindowsAndGivesTheActivationBack) {
  TfrmProbe below(nullptr), above(nullptr);
  below.Show();
  HWND belowWindow = WindowOf(&below);
  ASSERT_EQ(GetActiveWindow(), belowWindow);
  // Made once so that a click can wait in the queue for the modal loop.
  above.Show();
  above.Hide();
  SetActiveWindow(belowWindow);
  bool belowEnabled = true, aboveActive = false;
  above.onOther = [&] {
    belowEnabled = IsWindowEnabled(belowWindow);
    aboveActive = GetActiveWindow() == WindowOf(&above);
    above.btnOk->Click();
  };
  PostMessageW(WindowOf(&above), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
               reinterpret_cast<LPARAM>(WindowOf(above.btnOther)));
  EXPECT_EQ(above.ShowModal(), mrOk);
  EXPECT_EQ(above.otherClicks, 1);
  EXPECT_FALSE(belowEnabled);
  EXPECT_TRUE(aboveActive);
  EXPECT_TRUE(IsWindowEnabled(belowWindow));
  EXPECT_FALSE(IsWindowVisible(WindowOf(&above)));
  EXPECT_EQ(GetActiveWindow(), belowWindow);

  // The caption's close box ends a modal showing with the cancel result.
  PostMessageW(WindowOf(&above), WM_CLOSE, 0, 0);
  EXPECT_EQ(above.ShowModal(), mrCancel);
  below.Hide();
}

// FIXME: the about box can be left inactive after the flip (about one run in twenty under
// load): showing the taskbar gives it the activation, and Wine's notice to the flip screen
// to let it go can come after the box is up, and lets go of the box. This case shows it
// every time. Handling the waiting notices before a form is shown mends it, but then a box
// shown after another program's window was brought above the flip screen stays behind
// that window (wine_place); both must hold before this case is switched on.
TEST_F(Win32Backend, FormShownAfterAnotherProgramTookTheActivationKeepsIt) {
  TfrmProbe before(nullptr), after(nullptr);
  // Made once so that a click can wait in the queue for the modal loop.
  after.Show();
  after.Hide();
  before.Show();
  ASSERT_EQ(GetForegroundWindow(), WindowOf(&before));
  // Another thread's window takes the activation, as the taskbar does when it is shown
  // again, while this thread handles nothing: the notice to let go of `before` waits.
  HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr), end = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND otherWindow = nullptr;
  std::thread other([&] {
    otherWindow = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(otherWindow);
    SetEvent(taken);
    WaitForSingleObject(end, INFINITE);
    DestroyWindow(otherWindow);
  });
  WaitForSingleObject(taken, INFINITE);
  EXPECT_EQ(GetForegroundWindow(), otherWindow);
  before.Hide();
  bool active = false;
  after.onOther = [&] {
    active = GetActiveWindow() == WindowOf(&after) && GetForegroundWindow() == WindowOf(&after);
    after.btnOk->Click();
  };
  PostMessageW(WindowOf(&after), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
               reinterpret_cast<LPARAM>(WindowOf(after.btnOther)));
  EXPECT_EQ(after.ShowModal(), mrOk);
  EXPECT_TRUE(active) << "the modal form lost the activation to a notice sent before it was shown";
  SetEvent(end);
  other.join();
  CloseHandle(taken);
  CloseHandle(end);
}

}  // namespace
