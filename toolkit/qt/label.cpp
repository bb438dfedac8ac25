// Labels on Qt: text drawn in the label's font, one line or wrapped at its width.
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "../application.h"
#include "../form.h"
#include "../label.h"
#include "peer.h"

namespace {

// Paints a TLabel's caption and turns a left click into the label's Click, run under
// Application->Guard.
class LabelWidget : public QWidget {
 public:
  LabelWidget(TLabel* label, QWidget* parent) : QWidget(parent), label_(label) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(qtbackend::ToQColor(label_->EffectiveFont().Color));
    int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic;
    // Without WordWrap, Qt::TextSingleLine draws any line breaks in the caption as spaces.
    flags |= label_->WordWrap ? Qt::TextWordWrap : Qt::TextSingleLine;
    painter.drawText(rect(), flags, qtbackend::Text(label_->Caption()));
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    // Counts only a release still inside the label, so a press dragged off it clicks nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      Application->Guard([this] { label_->Click(); });
  }

 private:
  TLabel* label_;
};

}  // namespace

TTextExtent TextExtent(const TFont& font, const std::string& text) {
  const QFontMetrics metrics(qtbackend::ToQFont(font));
  // Same single-line, mnemonic flags as the unwrapped paint, so the measured width matches what is
  // drawn.
  const QRect r = metrics.boundingRect(QRect(), Qt::TextSingleLine | Qt::TextShowMnemonic, qtbackend::Text(text));
  // Height is the font's line height, not the text's, so empty text still gets one full line.
  return {r.width(), metrics.height()};
}

void TLabel::CreatePeer() { peer_ = new Peer{new LabelWidget(this, Parent()->GetPeer()->widget)}; }

void TLabel::SyncPeer() {
  TControl::SyncPeer();
  // Schedules a repaint only; paintEvent reads caption, font and WordWrap afresh then.
  if (peer_->widget) peer_->widget->update();
}
