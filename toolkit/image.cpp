// Image controls: the settings and sizing they share on every desktop.
#include "image.h"

bool TImage::SetProperty(const std::string& name, const TFormValue& v, const TReader& reader) {
  if (name == "AutoSize") AutoSize = TReader::Boolean(v);
  else if (name == "Stretch") Stretch = TReader::Boolean(v);
  else if (name == "Center") Center = TReader::Boolean(v);
  else if (name == "Transparent") Transparent = TReader::Boolean(v);
  else if (name == "Picture.Resource") Picture.LoadFromResource(TReader::String(v));
  else return TControl::SetProperty(name, v, reader);
  return true;
}

void TImage::Loaded() { PictureChanged(); }

void TImage::PictureChanged() {
  if (AutoSize && !Picture.Empty() && Align == alNone) {
    Width = Picture.Bitmap()->Width();
    Height = Picture.Bitmap()->Height();
  }
  Changed();
}
