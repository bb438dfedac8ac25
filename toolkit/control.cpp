// The settings every control shares, and those of the windowed ones.
#include "control.h"

#include "form.h"

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TRect TControl::BoundsRect() const {
  // A client-aligned control fills its parent's client area, and its own Left, Top, Width and
  // Height are ignored; without a parent they apply as usual.
  if (Align == alClient && parent_) return {0, 0, parent_->ClientWidth(), parent_->ClientHeight()};
  return {Left, Top, Width, Height};
}

const TFont& TControl::EffectiveFont() const {
  // ParentFont with no parent falls back to the control's own Font.
  return ParentFont && parent_ ? parent_->Font : Font;
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::Changed() {
  // Before a peer exists the new values only sit in the fields; once it exists, SyncPeer brings
  // them across.
  if (peer_) SyncPeer();
}

bool TControl::SetProperty(const std::string& name, const TFormValue& v, const TReader& reader) {
  // Each value goes through TReader, which converts it to the field's type. A false result marks a
  // name no control knows, including an unknown Font part.
  if (name == "Left") Left = TReader::Integer(v);
  else if (name == "Top") Top = TReader::Integer(v);
  else if (name == "Width") Width = TReader::Integer(v);
  else if (name == "Height") Height = TReader::Integer(v);
  else if (name == "Align") Align = TReader::Enum<TAlign>(v, {{"alNone", alNone}, {"alClient", alClient}});
  else if (name == "Cursor")
    Cursor = TReader::Enum<TCursor>(
        v, {{"crDefault", crDefault}, {"crArrow", crArrow}, {"crHelp", crHelp}, {"crHandPoint", crHandPoint}});
  else if (name == "Hint") Hint = TReader::String(v);
  else if (name == "ShowHint") ShowHint = TReader::Boolean(v);
  else if (name == "Visible") Visible = TReader::Boolean(v);
  else if (name == "ParentFont") ParentFont = TReader::Boolean(v);
  else if (name == "OnClick") OnClick = reader.NotifyEvent(v);
  else if (name.rfind("Font.", 0) == 0) {
    // A font of its own, as soon as any part of it is set.
    if (ParentFont && Parent()) Font = Parent()->Font;
    // The parent's font is copied before ParentFont is cleared, so setting one part keeps the
    // inherited others: Font.Height alone still keeps the parent's Name.
    ParentFont = false;
    const std::string part = name.substr(5);
    if (part == "Name") Font.Name = TReader::String(v);
    else if (part == "Height") Font.Height = TReader::Integer(v);
    else if (part == "Charset")
      Font.Charset = TReader::Enum<int>(v, {{"DEFAULT_CHARSET", 1}, {"ANSI_CHARSET", 0}});
    else if (part == "Color")
      Font.Color = TReader::Enum<TColor>(
          v, {{"clWindowText", clWindowText}, {"clBlue", clBlue}, {"clBlack", clBlack}, {"clWhite", clWhite}});
    else if (part == "Style") {
      // Style must be a set. Resetting it to 0 makes the set replace the old styles rather than
      // add to them. Each item is wrapped as an identifier so that Enum can map it, and the flags
      // are ORed together: {fsBold, fsItalic} gives fsBold | fsItalic.
      if (v.kind != TFormValue::Set) throw EPropertyError("a set of font styles is expected");
      Font.Style = 0;
      for (const std::string& s : v.items) {
        TFormValue item{TFormValue::Identifier, 0, s, {}};
        Font.Style |= TReader::Enum<unsigned>(
            item, {{"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}});
      }
    } else
      return false;
  } else
    return false;
  return true;
}

bool TWinControl::SetProperty(const std::string& name, const TFormValue& v, const TReader& reader) {
  // Only the tab settings belong to windowed controls; every other name is left to TControl.
  if (name == "TabOrder") TabOrder = TReader::Integer(v);
  else if (name == "TabStop") TabStop = TReader::Boolean(v);
  else return TControl::SetProperty(name, v, reader);
  return true;
}
