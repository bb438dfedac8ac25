// Memos: their settings.
#include "memo.h"

bool TMemo::SetProperty(const std::string& name, const TFormValue& v, const TReader& reader) {
  // Lines.Strings replaces the whole Lines list. Names not handled here go on to TWinControl,
  // whose answer becomes the result.
  if (name == "Lines.Strings") Lines = TReader::Strings(v);
  else if (name == "ReadOnly") ReadOnly = TReader::Boolean(v);
  else if (name == "WordWrap") WordWrap = TReader::Boolean(v);
  else if (name == "WantReturns") WantReturns = TReader::Boolean(v);
  else if (name == "ScrollBars")
    ScrollBars = TReader::Enum<TScrollStyle>(
        v, {{"ssNone", ssNone}, {"ssHorizontal", ssHorizontal}, {"ssVertical", ssVertical}, {"ssBoth", ssBoth}});
  else
    return TWinControl::SetProperty(name, v, reader);
  return true;
}
