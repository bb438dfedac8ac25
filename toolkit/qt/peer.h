// What the Qt backend keeps beside each control, and the conversions every control uses.
#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include "../control.h"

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
double Ratio();
// Form pixels are Qt's logical pixels.
inline QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width, r.Height); }

}  // namespace qtbackend
