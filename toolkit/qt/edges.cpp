// The device pixels that a scaled window's backing store falls short of, put straight into
// the window on Qt's own X connection.
#include "edges.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformwindow.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "x11.h"

namespace qtbackend {

namespace {

const char* const PainterName = "vorlix-edge-painter";

// One 8-bit channel in the bits of `mask`: cut to fewer bits, as Qt's own conversions do,
// or widened by repeating its top bits.
std::uint32_t Channel(int value, std::uint32_t mask) {
  if (!mask) return 0;
  const int bits = std::popcount(mask);
  const auto v = static_cast<std::uint32_t>(value);
  const std::uint32_t fitted = bits <= 8 ? v >> (8 - bits) : (v << (bits - 8)) | (v >> std::max(0, 16 - bits));
  return (fitted << std::countr_zero(mask)) & mask;
}

// How pixels of `window` are stored; none for a display that does not store colours as
// channels (PseudoColor, grey scales), where Qt cannot paint either, or whose pixels are
// not whole bytes.
std::optional<xserver::PixelLayout> LayoutOfWindow(xcb_connection_t* c, xcb_window_t window) {
  const xserver::Reply attributes(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  if (!attributes) return std::nullopt;
  std::optional<xserver::PixelLayout> layout = xserver::LayoutOfVisual(xcb_get_setup(c), attributes->visual);
  if (!layout || !layout->trueColour || layout->bitsPerPixel % 8 || layout->bitsPerPixel < 8 ||
      layout->bitsPerPixel > 32 || layout->scanlinePad < 8)
    return std::nullopt;
  return layout;
}

class EdgePainter : public QObject {
 public:
  EdgePainter(QWidget* window, DevicePicture picture)
      : QObject(window), window_(window), picture_(std::move(picture)) {
    setObjectName(PainterName);
  }

  ~EdgePainter() override {
    if (gc_ && qGuiApp) xcb_free_gc(connection_, gc_);
  }

  void SetPicture(DevicePicture picture) { picture_ = std::move(picture); }

  // Watches the window's exposures from now on; the native window may be made later than
  // the painter, or made anew.
  void Watch() {
    QWindow* handle = window_->windowHandle();
    if (handle == watched_) return;
    if (watched_) watched_->removeEventFilter(this);
    watched_ = handle;
    if (watched_) watched_->installEventFilter(this);
  }

  void Paint() {
    Watch();
    // A window that puts its pixels on the screen itself reaches every one of them.
    if (window_->testAttribute(Qt::WA_PaintOnScreen)) return;
    xcb_connection_t* c = QtConnection();
    QWindow* handle = window_->windowHandle();
    if (!c || !handle || !handle->handle() || !handle->isExposed()) return;
    const QSize device = handle->handle()->geometry().size();
    // Qt's backing store and what it puts on the screen are the window's logical size times
    // the scale, each side rounded.
    const qreal ratio = handle->devicePixelRatio();
    const int reachedWidth = qRound(handle->width() * ratio), reachedHeight = qRound(handle->height() * ratio);
    // The column strip runs the window's whole height, so the corner is in it.
    const QRect strips[] = {
        QRect(reachedWidth, 0, device.width() - reachedWidth, device.height()),
        QRect(0, reachedHeight, std::min(reachedWidth, device.width()), device.height() - reachedHeight)};
    if (std::none_of(std::begin(strips), std::end(strips), [](const QRect& r) { return r.isValid(); })) return;

    const auto target = static_cast<xcb_window_t>(handle->winId());
    if (c != connection_ || target != layoutWindow_) {
      connection_ = c;
      layoutWindow_ = target;
      layout_ = LayoutOfWindow(c, target);
    }
    if (!layout_) return;
    if (!gc_) {
      gc_ = xcb_generate_id(c);
      xcb_create_gc(c, gc_, target, 0, nullptr);
    }
    for (const QRect& strip : strips) {
      if (!strip.isValid()) continue;
      const QImage shown = picture_(strip);
      if (shown.size() == strip.size()) Put(shown.convertToFormat(QImage::Format_RGB32), strip.topLeft(), target);
    }
    xcb_flush(c);
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object == watched_ && event->type() == QEvent::Expose) Paint();
    return false;
  }

 private:
  // Sends `image` to the window at `at`, in as many requests as the server's limit asks.
  void Put(const QImage& image, QPoint at, xcb_window_t target) {
    const int bytes = layout_->bitsPerPixel / 8;
    const int pad = layout_->scanlinePad;
    const std::size_t stride =
        static_cast<std::size_t>((image.width() * layout_->bitsPerPixel + pad - 1) / pad * pad / 8);
    // A PutImage request carries 24 bytes before its pixels.
    const std::size_t limit = std::size_t{xcb_get_maximum_request_length(connection_)} * 4 - 24;
    const int rows = static_cast<int>(std::max<std::size_t>(1, limit / stride));
    std::vector<std::uint8_t> band(stride * static_cast<std::size_t>(std::min(rows, image.height())));
    for (int top = 0; top < image.height(); top += rows) {
      const int count = std::min(rows, image.height() - top);
      for (int y = 0; y < count; ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(image.constScanLine(top + y));
        std::uint8_t* out = band.data() + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < image.width(); ++x, out += bytes) {
          const QRgb rgb = source[x];
          const std::uint32_t pixel = Channel(qRed(rgb), layout_->masks[0]) | Channel(qGreen(rgb), layout_->masks[1]) |
                                      Channel(qBlue(rgb), layout_->masks[2]);
          for (int i = 0; i < bytes; ++i)
            out[i] = static_cast<std::uint8_t>(pixel >> (8 * (layout_->msbFirst ? bytes - 1 - i : i)));
        }
      }
      xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, target, gc_, static_cast<std::uint16_t>(image.width()),
                    static_cast<std::uint16_t>(count), static_cast<std::int16_t>(at.x()),
                    static_cast<std::int16_t>(at.y() + top), 0, static_cast<std::uint8_t>(layout_->depth),
                    static_cast<std::uint32_t>(stride * static_cast<std::size_t>(count)), band.data());
    }
  }

  QWidget* window_;
  DevicePicture picture_;
  QPointer<QWindow> watched_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t layoutWindow_ = 0;
  std::optional<xserver::PixelLayout> layout_;
  xcb_gcontext_t gc_ = 0;
};

EdgePainter* PainterOf(QWidget* window) {
  QObject* found = window ? window->findChild<QObject*>(PainterName, Qt::FindDirectChildrenOnly) : nullptr;
  return dynamic_cast<EdgePainter*>(found);
}

}  // namespace

void KeepEdgesPainted(QWidget* window, DevicePicture picture) {
  if (!window) return;
  if (EdgePainter* painter = PainterOf(window)) {
    painter->SetPicture(std::move(picture));
    painter->Watch();
    return;
  }
  (new EdgePainter(window, std::move(picture)))->Watch();
}

void PaintEdges(QWidget* window) {
  if (EdgePainter* painter = PainterOf(window)) painter->Paint();
}

QSize DeviceSize(const QWidget* window) {
  const QWindow* handle = window ? window->windowHandle() : nullptr;
  if (!handle || !handle->handle()) return {};
  return handle->handle()->geometry().size();
}

}  // namespace qtbackend
