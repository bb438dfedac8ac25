// Image controls on Qt: the picture is drawn one pixel per device pixel, an opaque 24-bit
// picture straight from the bitmap's own pixels.
#include <QBackingStore>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWindow>
#include <qpa/qplatformwindow.h>

#include <cmath>

#include "../application.h"
#include "../form.h"
#include "../image.h"
#include "../pixels.h"
#include "../widen.h"
#include "edges.h"
#include "image.h"
#include "native.h"
#include "peer.h"

namespace {

using qtbackend::ToQImage;

class ImageWidget : public QWidget {
 public:
  ImageWidget(TImage* image, QWidget* parent) : QWidget(parent), image_(image) {}

  // The bitmap the picture was made from, so that a move or resize does not convert again.
  const TBitmap* source = nullptr;

  // An opaque picture: the widget paints every pixel of its own, so nothing is drawn
  // beneath it first (a screen-sized fill costs as much as the picture itself). A bitmap
  // whose copy is still pending is shown from the picture it is copied from, turned as it
  // is painted, where the window paints natively; everything else makes the copy first.
  void SetPicture(const TBitmap& bitmap, bool transparent, bool stretch) {
    bitmap_ = bitmap;
    reverseRows_ = reverseColumns_ = false;
    TBitmap from;
    if (bitmap.Empty()) {
      picture_ = QImage();
      opaque_ = false;
    } else if (!transparent && !stretch && bitmap.PixelFormat() == pf24bit &&
               bitmap.PendingCopy(from, reverseRows_, reverseColumns_)) {
      picture_ = ToQImage(from, transparent, opaque_);
    } else {
      picture_ = ToQImage(bitmap, transparent, opaque_);
    }
    opaque_ = opaque_ && !stretch;
    // On a form that is the screen, one picture pixel per device pixel whatever the scale
    // of the desktop; elsewhere pictures grow with the form around them.
    if (CoversScreen()) picture_.setDevicePixelRatio(qtbackend::PrimaryScreenScale());
    setAttribute(Qt::WA_OpaquePaintEvent, opaque_);
    update();
  }

  // What the control shows over `device`, a rectangle of its window's device pixels that
  // may lie past the control's last logical pixel.
  QImage DevicePicture(const QRect& device) const {
    MakePendingCopy();
    QImage shown(device.size(), QImage::Format_RGB32);
    shown.fill(Background());
    if (picture_.isNull()) return shown;
    const qreal ratio = devicePixelRatioF();
    const QPointF origin = QPointF(mapTo(window(), QPoint())) * ratio;
    QPainter painter(&shown);
    painter.translate(-device.topLeft());
    if (image_->Stretch) {
      // Stretched over a control that reaches the window's far sides, the picture reaches
      // the device pixels past them too.
      QRectF target(origin, QSizeF(size()) * ratio);
      const QSize whole = qtbackend::DeviceSize(window());
      const QPoint far = mapTo(window(), QPoint(width(), height()));
      if (far.x() >= window()->width()) target.setRight(whole.width());
      if (far.y() >= window()->height()) target.setBottom(whole.height());
      painter.drawImage(target, picture_);
      return shown;
    }
    const QPointF at = origin + Placement() * ratio;
    const qreal scale = ratio / picture_.devicePixelRatio();
    if (scale != 1) {
      painter.drawImage(QRectF(at, QSizeF(picture_.size()) * scale), picture_);
      return shown;
    }
    // One picture pixel per device pixel: only the pixels wanted are taken from the picture.
    const QPoint corner = at.toPoint();
    const QRect wanted = device.translated(-corner).intersected(picture_.rect());
    if (wanted.isEmpty()) return shown;
    QImage part = picture_.copy(wanted);
    part.setDevicePixelRatio(1);
    painter.drawImage(wanted.topLeft() + corner, part);
    return shown;
  }

  // Painted by its window, the image is no opaque part of it for Qt: Qt would otherwise
  // leave the window unpainted where the image lies.
  void LetWindowPaint(bool on) { setAttribute(Qt::WA_OpaquePaintEvent, !on && opaque_); }

  // Whether the picture can go to the screen without Qt's drawing: one that replaces what is
  // beneath it, or none at all.
  bool GoesStraightToScreen() const {
    return !image_->Stretch && (picture_.isNull() || (opaque_ && picture_.format() == QImage::Format_BGR888));
  }


  // Straight into the window, in device pixels: the part of the window that `exposed`
  // stands for, rounded out to whole pixels, or all of it when the whole widget was exposed,
  // so that a fractional scale leaves no edge unpainted.
  void PaintNatively(const QRect& exposed) {
    const qreal ratio = devicePixelRatioF();
    const QPoint origin = mapTo(window(), QPoint(0, 0));
    QRect device;
    const QWindow* native = window()->windowHandle();
    if (exposed == rect() && origin.isNull() && native && native->handle() && size() == window()->size()) {
      device = QRect(QPoint(0, 0), native->handle()->geometry().size());
    } else {
      const QRectF r(exposed.translated(origin));
      device = QRect(QPoint(static_cast<int>(std::floor(r.left() * ratio)), static_cast<int>(std::floor(r.top() * ratio))),
                     QPoint(static_cast<int>(std::ceil((r.left() + r.width()) * ratio)) - 1,
                            static_cast<int>(std::ceil((r.top() + r.height()) * ratio)) - 1));
    }
    const QSize whole = (QSizeF(size()) * ratio).toSize();
    QPoint at(static_cast<int>(std::lround(origin.x() * ratio)), static_cast<int>(std::lround(origin.y() * ratio)));
    if (image_->Center && !picture_.isNull())
      at += QPoint((whole.width() - picture_.width()) / 2, (whole.height() - picture_.height()) / 2);
    qtbackend::PaintNatively(this, picture_, at, device, Background(), reverseRows_, reverseColumns_);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // Painted with its window, straight from the picture's rows.
    if (window()->testAttribute(Qt::WA_PaintOnScreen)) return;
    MakePendingCopy();
    // Whatever Qt paints here, the pixels past its reach show the same.
    qtbackend::PaintEdges(window());
    const bool opaque = testAttribute(Qt::WA_OpaquePaintEvent);
    if (opaque) PrepareBackingStore();
    QPainter painter(this);
    if (picture_.isNull()) {
      if (opaque) painter.fillRect(rect(), Background());
      return;
    }
    if (image_->Stretch) {
      painter.drawImage(rect(), picture_);
      return;
    }
    const QPointF at = Placement();
    const QRectF drawn(at, picture_.deviceIndependentSize());
    if (opaque) {
      // Whatever the picture leaves uncovered shows the form, as it would beneath it.
      QRegion rest(rect());
      rest -= drawn.toAlignedRect().intersected(rect());
      for (const QRect& r : rest) painter.fillRect(r, Background());
    }
    // An opaque picture replaces what is beneath it; one with transparent parts must be
    // blended, or its see-through pixels would punch holes into the form.
    if (opaque) painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (picture_.format() != QImage::Format_BGR888) {
      painter.drawImage(at, picture_);
      return;
    }
    // Drawing wants 32-bit pixels: a band of rows at a time is widened into a small image
    // that is used over and over, so the picture is never held twice.
    const int w = picture_.width(), h = picture_.height();
    const int rows = std::max(1, (256 << 10) / (4 * std::max(1, w)));
    const qreal ratio = picture_.devicePixelRatio();
    if (band_.width() != w || band_.height() != rows) band_ = QImage(w, rows, QImage::Format_RGB32);
    band_.setDevicePixelRatio(ratio);
    const QRect exposed = event->rect();
    for (int top = 0; top < h; top += rows) {
      const int count = std::min(rows, h - top);
      const QRectF place(at + QPointF(0, top / ratio), QSizeF(w / ratio, count / ratio));
      if (!place.intersects(exposed)) continue;
      for (int y = 0; y < count; ++y)
        WidenRow(reinterpret_cast<std::uint32_t*>(band_.scanLine(y)), picture_.constScanLine(top + y), w);
      painter.drawImage(place.topLeft(), band_, QRectF(0, 0, w, count));
    }
  }

  // Qt's drawing wants the picture as it shows: a pending copy is made now.
  void MakePendingCopy() const {
    if (!reverseRows_ && !reverseColumns_) return;
    reverseRows_ = reverseColumns_ = false;
    bool opaque = false;
    const qreal ratio = picture_.devicePixelRatio();
    picture_ = ToQImage(bitmap_, false, opaque);
    picture_.setDevicePixelRatio(ratio);
  }

  bool CoversScreen() const { return image_->Parent() && image_->Parent()->CoversScreen(); }

  // Where the picture's top-left corner goes, in the control's pixels.
  QPointF Placement() const {
    if (!image_->Center) return {0, 0};
    const QSizeF size = picture_.deviceIndependentSize();
    return {(width() - size.width()) / 2, (height() - size.height()) / 2};
  }

  // The window's backing store is fresh memory the size of the window; a picture that
  // fills the screen writes all of it, so its pages are mapped in one go beforehand.
  void PrepareBackingStore() {
    QBackingStore* store = window()->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return;
    auto* image = static_cast<QImage*>(device);
    if (image->constBits() == prepared_) return;
    prepared_ = image->constBits();
    pixels::Prepare(const_cast<uchar*>(image->constBits()), static_cast<std::size_t>(image->sizeInBytes()));
  }

  QColor Background() const {
    const QWidget* form = parentWidget() ? parentWidget() : this;
    return form->palette().color(form->backgroundRole());
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      Application->Guard([this] { image_->Click(); });
  }

 private:
  TImage* image_;
  TBitmap bitmap_;         // what the picture shows, sharing its pixels
  mutable QImage picture_;
  // Set while the picture is the source of bitmap_'s pending copy, which turns it so; a
  // copy that turns nothing shows the same as its source.
  mutable bool reverseRows_ = false, reverseColumns_ = false;
  bool opaque_ = false;
  const uchar* prepared_ = nullptr;
  QImage band_;
};

}  // namespace

// An opaque 24-bit bitmap is shown from its own pixels, which the image keeps alive by
// holding a copy of the bitmap (a copy shares the pixels); other bitmaps are shown from
// their pixels with alpha, which the image holds the same way.
QImage qtbackend::ToQImage(const TBitmap& bitmap, bool transparent, bool& opaque) {
  const int w = bitmap.Width(), h = bitmap.Height();
  opaque = bitmap.PixelFormat() == pf24bit && !transparent;
  if (opaque) {
    auto* keep = new TBitmap(bitmap);
    return QImage(
        keep->Empty() ? nullptr : static_cast<const TBitmap*>(keep)->ScanLine(0), w, h,
        static_cast<qsizetype>(keep->Stride()), QImage::Format_BGR888,
        [](void* info) { delete static_cast<TBitmap*>(info); }, keep);
  }
  // The toolkit's 32-bit pixels lie blue, green, red, alpha in memory, as Qt's ARGB32 does on
  // a little-endian machine, the only kind the program is built for.
  static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
  if (bitmap.Empty()) return QImage();
  auto* keep = new TBitmap(AlphaBitmap(bitmap, transparent));
  return QImage(
      static_cast<const TBitmap*>(keep)->ScanLine(0), w, h,
      static_cast<qsizetype>(keep->Stride()), QImage::Format_ARGB32,
      [](void* info) { delete static_cast<TBitmap*>(info); }, keep);
}

bool qtbackend::PaintsItselfNatively(const QWidget* control) {
  const auto* image = dynamic_cast<const ImageWidget*>(control);
  return image && image->GoesStraightToScreen();
}

void qtbackend::LetWindowPaint(QWidget* control, bool on) {
  if (auto* image = dynamic_cast<ImageWidget*>(control)) image->LetWindowPaint(on);
}

void qtbackend::PaintControlNatively(QWidget* control, const QRect& exposed) {
  if (auto* image = dynamic_cast<ImageWidget*>(control); image && !exposed.isEmpty()) image->PaintNatively(exposed);
}

void TImage::CreatePeer() { peer_ = new Peer{new ImageWidget(this, Parent()->GetPeer()->widget)}; }

void TImage::SyncPeer() {
  TControl::SyncPeer();
  auto* w = static_cast<ImageWidget*>(peer_->widget.data());
  if (!w || w->source == Picture.Bitmap()) return;
  w->source = Picture.Bitmap();
  // Such a form is the screen's size in device pixels, which Qt's logical pixels may fall
  // short of; the picture goes on into the pixels past them.
  if (Parent() && Parent()->CoversScreen() && Align == alClient)
    qtbackend::KeepEdgesPainted(w->window(), [w](const QRect& device) { return w->DevicePicture(device); });
  w->SetPicture(Picture.Empty() ? TBitmap() : *Picture.Bitmap(), Transparent, Stretch);
}
