// What the Qt backend keeps beside each control, and the conversions every control uses.
#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include "../control.h"

class TBitmap;

struct TControl::Peer {
  QPointer<QWidget> widget;
};

namespace qtbackend {

// Text is single-byte; the program's own texts keep to the Latin-1 range.
inline QString Text(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<int>(s.size())); }

QFont ToQFont(const TFont& font);
// Set when the classic face is at hand; it is a bitmap face of one size only, 11-pixel
// characters, and does not scale with the desktop.
extern bool classicFace;
QColor ToQColor(TColor color);
Qt::CursorShape ToQCursor(TCursor cursor);
// Device pixels per form pixel on the primary screen.
double PrimaryScreenScale();
// A bitmap as Qt draws it: an opaque 24-bit one is shown from its own pixels, which the
// image keeps alive; others are converted, 32-bit ones with their alpha, and `transparent`
// ones with their bottom-left pixel's colour see-through. `opaque` says which it was.
QImage ToQImage(const TBitmap& bitmap, bool transparent, bool& opaque);
// Form pixels are Qt's logical pixels.
inline QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width, r.Height); }

}  // namespace qtbackend
