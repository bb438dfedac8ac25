// Controls on Qt: geometry, pointer and tooltip, shared by every kind of control.
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "peer.h"

namespace qtbackend {

bool classicFace = false;

QFont ToQFont(const TFont& font) {
  QFont f;
  const int pixels = font.PixelHeight();
  // Where the classic face is missing, or has no strike of this size, a sans face of the
  // same pixel height stands in.
  QStringList families{"Liberation Sans", "Arimo", "Arial", "DejaVu Sans"};
  const bool classic = classicFace && pixels == 11 && PrimaryScreenScale() == 1.0;
  if (font.Name != "MS Sans Serif" || classic) families.prepend(Text(font.Name));
  f.setFamilies(families);
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(pixels);
  if (font.Name == "MS Sans Serif" && !classic) {
    // The forms are laid out for the classic face, which is narrow: a stand-in of the same
    // height is a fifth wider and would push the last words of a fixed-size label out of
    // sight. The stand-in is narrowed to the classic face's width over running text, which
    // is 366 pixels for this sentence at 11 pixels high.
    static const QString sentence = "Hope you have enjoyed it! We are always coming up with new and exciting ways, 0123456789.";
    const double classicWidth = 366.0 * pixels / 11;
    const double width = QFontMetricsF(f).horizontalAdvance(sentence);
    if (width > classicWidth) f.setStretch(std::max(50, static_cast<int>(100 * classicWidth / width)));
  }
  f.setBold(font.Style & fsBold);
  f.setItalic(font.Style & fsItalic);
  f.setUnderline(font.Style & fsUnderline);
  f.setStrikeOut(font.Style & fsStrikeOut);
  return f;
}

QColor ToQColor(TColor color) {
  if (color == clWindowText) return QColor(0, 0, 0);
  if (color == clBtnFace) return QColor(0xF0, 0xF0, 0xF0);
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

Qt::CursorShape ToQCursor(TCursor cursor) {
  switch (cursor) {
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crArrow:
    case crDefault: break;
  }
  return Qt::ArrowCursor;
}

double PrimaryScreenScale() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->devicePixelRatio() : 1.0;
}

}  // namespace qtbackend

TControl::~TControl() {
  if (peer_) {
    delete peer_->widget.data();
    delete peer_;
  }
}

void TControl::SyncPeer() {
  QWidget* w = peer_->widget;
  if (!w) return;
  // A control aligned to its form fills whatever the form turned out to be on the screen.
  QWidget* parent = w->parentWidget();
  w->setGeometry(Align == alClient && parent ? parent->rect() : qtbackend::ToQRect(BoundsRect()));
  w->setCursor(qtbackend::ToQCursor(Cursor));
  w->setToolTip(ShowHint ? qtbackend::Text(Hint) : QString());
  w->setFont(qtbackend::ToQFont(EffectiveFont()));
  w->setVisible(Visible);
}
