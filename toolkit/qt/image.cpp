// Image controls on Qt: the picture is converted once and drawn one pixel per device pixel.
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "../application.h"
#include "../form.h"
#include "../image.h"
#include "peer.h"

namespace {

class ImageWidget : public QWidget {
 public:
  ImageWidget(TImage* image, QWidget* parent) : QWidget(parent), image_(image) {}

  // The bitmap the picture was made from, so that a move or resize does not convert again.
  const TBitmap* source = nullptr;

  void SetPicture(QImage picture) {
    picture_ = std::move(picture);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (picture_.isNull()) return;
    QPainter painter(this);
    if (image_->Stretch) {
      painter.drawImage(rect(), picture_);
      return;
    }
    QPointF at(0, 0);
    if (image_->Center) {
      const QSizeF size = picture_.deviceIndependentSize();
      at = QPointF((width() - size.width()) / 2, (height() - size.height()) / 2);
    }
    painter.drawImage(at, picture_);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      Application->Guard([this] { image_->Click(); });
  }

 private:
  TImage* image_;
  QImage picture_;
};

QImage ToQImage(const TBitmap& bitmap, bool transparent) {
  const int w = bitmap.Width(), h = bitmap.Height();
  const bool alpha = bitmap.PixelFormat() == pf32bit || transparent;
  QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (image.isNull()) return image;
  // The bottom-left pixel names the colour that lets the form show through.
  const std::uint8_t* key = bitmap.ScanLine(h - 1);
  const int bpp = bitmap.BytesPerPixel();
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* s = bitmap.ScanLine(y);
    auto* d = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x, s += bpp) {
      std::uint32_t a = bpp == 4 ? s[3] : 0xFF;
      if (transparent && bpp == 3 && s[0] == key[0] && s[1] == key[1] && s[2] == key[2]) a = 0;
      d[x] = a << 24 | static_cast<std::uint32_t>(s[2]) << 16 | static_cast<std::uint32_t>(s[1]) << 8 | s[0];
    }
  }
  return image;
}

}  // namespace

void TImage::CreatePeer() { peer_ = new Peer{new ImageWidget(this, Parent()->GetPeer()->widget)}; }

void TImage::SyncPeer() {
  TControl::SyncPeer();
  auto* w = static_cast<ImageWidget*>(peer_->widget.data());
  if (!w || w->source == Picture.Bitmap()) return;
  w->source = Picture.Bitmap();
  QImage picture;
  if (!Picture.Empty()) {
    picture = ToQImage(*Picture.Bitmap(), Transparent);
    // On a form that is the screen, one picture pixel per device pixel whatever the scale
    // of the desktop; elsewhere pictures grow with the form around them.
    if (Parent() && Parent()->CoversScreen()) picture.setDevicePixelRatio(qtbackend::Ratio());
  }
  w->SetPicture(std::move(picture));
}
