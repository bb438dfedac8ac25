// Forms: loading from form files, showing, closing and the dialog keys.
#include "form.h"

#include <algorithm>

#include "application.h"
#include "bevel.h"
#include "button.h"
#include "image.h"
#include "label.h"
#include "memo.h"
#include "resource.h"
#include "screen.h"

// The form passes itself up as a TControl, so it carries the same shared settings (Font, Visible,
// OnClick and the rest) as the controls it holds.
TForm::TForm(TComponent* AOwner) : TControl(AOwner) {}

TForm::~TForm() {
  // The controls' native sides live inside the form's; they go first.
  DestroyComponents();
}

namespace {

// Maps a stored class name to a new control owned by the form. The list is closed: any other name
// gives nullptr, and CreateFrom reports it as an unknown component class.
TControl* MakeControl(const std::string& className, TForm* owner) {
  if (className == "TImage") return new TImage(owner);
  if (className == "TLabel") return new TLabel(owner);
  if (className == "TButton") return new TButton(owner);
  if (className == "TBevel") return new TBevel(owner);
  if (className == "TMemo") return new TMemo(owner);
  return nullptr;
}

// Applies the settings in file order, so a later line for the same name overwrites an earlier one.
// An EFormError from a setter passes through with its own place. Any other std::exception is
// rewrapped with this file, the setting's line and an excerpt of its name. A setter that answers
// false has no setting of that name, which is an error too.
void ReadProperties(TControl& control, const TFormObject& object, const TReader& reader, const std::string& file) {
  for (const TFormProperty& p : object.properties) {
    bool known;
    try {
      known = control.SetProperty(p.name, p.value, reader);
    } catch (const EFormError&) {
      throw;
    } catch (const std::exception& e) {
      throw EFormError(file, p.line, Excerpt(p.name) + ": " + e.what());
    }
    if (!known) throw EFormError(file, p.line, "unknown property '" + Excerpt(p.name) + "' of " + Excerpt(object.className));
  }
}

}  // namespace

void TForm::Create() { CreateFrom(ResourceBytes(Bindings().Resource()), Bindings().Resource()); }

void TForm::CreateFrom(std::string_view text, const std::string& file) {
  const TFormBindings& bindings = Bindings();
  // The whole file is parsed before anything is assigned, so a syntax error anywhere leaves the
  // form's fields as they were.
  const TFormObject top = ReadFormFile(text, file);
  Name = top.name;
  // The name is only the default caption: the form's own settings are read after this, and a
  // stored Caption replaces it.
  Caption = top.name;
  // For example, an object frmSplash must be of class TfrmSplash; the check is an exact,
  // case-sensitive string comparison.
  if (top.className != "T" + top.name)
    throw EFormError(file, top.line, "the form '" + Excerpt(top.name) + "' must be of class T" + Excerpt(top.name));
  const TReader reader(*this, bindings);
  ReadProperties(*this, top, reader, file);

  // Children are checked, made, bound and read one at a time, in file order. If a later child
  // fails, the earlier ones stay created and owned by the form. Only one level below the form is
  // accepted.
  for (const TFormObject& child : top.children) {
    if (!child.children.empty())
      throw EFormError(file, child.children.front().line, Excerpt(child.className) + " cannot hold other components");
    // A duplicate name is refused before the control is made, so the second control never joins
    // the form's components.
    if (FindComponent(child.name))
      throw EFormError(file, child.line, "a second component named '" + Excerpt(child.name) + "'");
    TControl* control = MakeControl(child.className, this);
    if (!control) throw EFormError(file, child.line, "unknown component class " + Excerpt(child.className));
    control->Name = child.name;
    // The parent is set before the settings and Loaded, so a label's sizing in Loaded can already
    // fall back on the form's font.
    control->SetParent(this);
    const TFormBindings::Field* field = bindings.FindField(child.name);
    if (!field) throw EFormError(file, child.line, "the form has no component field '" + Excerpt(child.name) + "'");
    // Calling the field stores the control in the form's member of that name; false means the
    // control's class does not fit that member.
    if (!(*field)(*this, control))
      throw EFormError(file, child.line, "the field '" + Excerpt(child.name) + "' is not of class " + Excerpt(child.className));
    ReadProperties(*control, child, reader, file);
    // Loaded runs as soon as this control's own settings are read, not after the whole form, so
    // controls later in the file do not exist yet.
    control->Loaded();
  }

  // An error in OnCreate is shown, and the form is still created, as far as it got.
  if (OnCreate) Application->Guard([this] { OnCreate(this); });
}

// ClientWidth and ClientHeight set Width and Height, because the form's size is its client area.
// Names not handled here go on to TControl, and its answer becomes the result.
bool TForm::SetProperty(const std::string& name, const TFormValue& v, const TReader& reader) {
  if (name == "Caption") Caption = TReader::String(v);
  else if (name == "ClientWidth") Width = TReader::Integer(v);
  else if (name == "ClientHeight") Height = TReader::Integer(v);
  else if (name == "BorderStyle")
    BorderStyle = TReader::Enum<TFormBorderStyle>(
        v, {{"bsNone", bsNone}, {"bsSingle", bsSingle}, {"bsSizeable", bsSizeable}, {"bsDialog", bsDialog}});
  else if (name == "Position")
    Position = TReader::Enum<TPosition>(v, {{"poDesigned", poDesigned}, {"poScreenCenter", poScreenCenter}});
  else if (name == "FormStyle")
    FormStyle = TReader::Enum<TFormStyle>(v, {{"fsNormal", fsNormal}, {"fsStayOnTop", fsStayOnTop}});
  else if (name == "OnCreate") OnCreate = reader.NotifyEvent(v);
  else if (name == "OnClose") OnClose = reader.CloseEvent(v);
  else if (name == "OnKeyPress") OnKeyPress = reader.KeyPressEvent(v);
  // The design-time resolution and text height: the form is laid out for 96 pixels per
  // inch and is shown at that size, so they are checked, not used.
  else if (name == "PixelsPerInch" || name == "TextHeight") TReader::Integer(v);
  else if (name.rfind("Font.", 0) == 0) {
    TControl::SetProperty(name, v, reader);
    // A stored font setting means the form draws with its own font rather than a parent's.
    ParentFont = false;
  } else
    return TControl::SetProperty(name, v, reader);
  return true;
}

// Filters the owned components down to controls, keeping the order in which Components() lists
// them.
std::vector<TControl*> TForm::Controls() const {
  std::vector<TControl*> controls;
  for (TComponent* c : Components())
    if (auto* control = dynamic_cast<TControl*>(c)) controls.push_back(control);
  return controls;
}

// Example: on an 800×600 screen at 0,0, a centred 300×200 form goes to Left (800−300)/2 = 250 and
// Top (600−200)/2 = 200; an odd difference rounds toward zero.
TRect TForm::ScreenRect() const {
  const TRect screen = Screen->Bounds();
  if (CoversScreen()) return screen;
  TRect r{Left, Top, Width, Height};
  if (Position == poScreenCenter) {
    r.Left = screen.Left + (screen.Width - Width) / 2;
    r.Top = screen.Top + (screen.Height - Height) / 2;
  }
  return r;
}

bool TForm::CoversScreen() const {
  // Sized to the screen in device pixels, as the flip screen sizes itself, or in form pixels.
  const TRect screen = Screen->Bounds();
  const bool deviceSized = Width == Screen->Width() && Height == Screen->Height();
  const bool formSized = Width == screen.Width && Height == screen.Height;
  // A screen-sized form counts as placed either when it is centred or when its stored corner is
  // the screen's top-left.
  const bool placed = Position == poScreenCenter || (Left == screen.Left && Top == screen.Top);
  return BorderStyle == bsNone && placed && (deviceSized || formSized);
}

std::vector<TWinControl*> TForm::TabList() const {
  std::vector<TWinControl*> list;
  for (TControl* c : Controls())
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->TabStop) list.push_back(w);
  // stable_sort keeps the stored order among equal TabOrder values. For example, A, B and C with
  // TabOrder 1, 0 and 1 give B, A, C.
  std::stable_sort(list.begin(), list.end(), [](const TWinControl* a, const TWinControl* b) { return a->TabOrder < b->TabOrder; });
  return list;
}

TWinControl* TForm::FirstTabStop() const {
  // A control whose Visible is false is passed over; the result is nullptr when no tab stop is
  // visible.
  for (TWinControl* c : TabList())
    if (c->Visible) return c;
  return nullptr;
}

void TForm::Show() {
  // showing_ makes repeated Show and Hide calls do nothing, so the native side is shown or hidden
  // only once for each change.
  if (showing_) return;
  showing_ = true;
  ShowPeer(false);
}

void TForm::Hide() {
  if (!showing_) return;
  showing_ = false;
  HidePeer();
}

void TForm::Close() {
  // A modal form only sets its result; that ends ShowModal's loop, and OnClose does not run.
  if (modal_) {
    ModalResult = mrCancel;
    return;
  }
  // Once closing has begun there is no way back, and a second request changes nothing.
  if (closing_) return;
  closing_ = true;
  // The guard clears closing_ on every way out, an exception from OnClose included, so the flag
  // only turns away requests made while this call is still running.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{closing_};
  // Only caNone keeps the form; every other action ends the application for the main form and
  // hides any other form.
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  if (action == caNone) return;
  if (Application->MainForm() == this)
    Application->Terminate();
  else
    Hide();
}

TModalResult TForm::ShowModal() {
  if (showing_ || modal_) throw Exception("Cannot make a visible window modal");
  // Cleared first, so that a result left over from an earlier modal run does not end this one at
  // once.
  ModalResult = mrNone;
  modal_ = true;
  showing_ = true;
  // On return or exception, the guard clears both flags and hides the native side, so the form can
  // be shown again afterwards.
  struct Restore {
    TForm& form;
    ~Restore() {
      form.modal_ = false;
      form.showing_ = false;
      form.HidePeer();
    }
  } restore{*this};
  ShowPeer(true);
  while (ModalResult == mrNone && !Application->Terminated()) Application->HandleMessage();
  // When termination ended the loop, the result may still be mrNone.
  return ModalResult;
}

void TForm::PlaceLost() {
  // A modal covering form is left alone here.
  if (showing_ && !modal_ && CoversScreen()) Close();
}

void TForm::KeyPress(char key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

bool TForm::DialogKey(int key) {
  if (key == vkReturn) {
    // Enter presses the focused button, or the Default button when no button has the focus,
    // unless the focus is in a memo that takes Enter itself.
    if (auto* memo = dynamic_cast<TMemo*>(FocusedControl()); memo && memo->WantReturns) return false;
    // A focused button takes Enter even when it is not the Default button.
    if (auto* focused = dynamic_cast<TButton*>(FocusedControl())) {
      focused->Click();
      return true;
    }
    // The first visible Default button in Controls() order takes the key; Escape likewise looks
    // only at Cancel buttons, wherever the focus is.
    for (TControl* c : Controls())
      if (auto* b = dynamic_cast<TButton*>(c); b && b->Default && b->Visible) {
        b->Click();
        return true;
      }
  } else if (key == vkEscape) {
    for (TControl* c : Controls())
      if (auto* b = dynamic_cast<TButton*>(c); b && b->Cancel && b->Visible) {
        b->Click();
        return true;
      }
  }
  // False leaves the key to be typed into the focused control.
  return false;
}
