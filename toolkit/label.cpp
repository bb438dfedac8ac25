// Labels: captions and automatic sizing.
#include "label.h"

void TLabel::SetCaption(const std::string& caption) {
  caption_ = caption;
  AdjustSize();
  Changed();
}

bool TLabel::SetProperty(const std::string& name, const TFormValue& v, const TReader& reader) {
  if (name == "Caption") caption_ = TReader::String(v);
  else if (name == "AutoSize") AutoSize = TReader::Boolean(v);
  else if (name == "WordWrap") WordWrap = TReader::Boolean(v);
  else return TControl::SetProperty(name, v, reader);
  return true;
}

void TLabel::Loaded() { AdjustSize(); }

void TLabel::AdjustSize() {
  // A wrapped label keeps the size it was given; a one-line label fits its text.
  if (!AutoSize || WordWrap) return;
  const TTextExtent extent = TextExtent(EffectiveFont(), caption_);
  Width = extent.Width;
  Height = extent.Height;
}
