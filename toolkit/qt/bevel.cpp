// Bevels on Qt: the toolkit's lines in the classic highlight and shadow colours.
#include <QPainter>

#include "../bevel.h"
#include "../form.h"
#include "peer.h"

namespace {

class BevelWidget : public QWidget {
 public:
  BevelWidget(TBevel* bevel, QWidget* parent) : QWidget(parent), bevel_(bevel) {
    // A bevel only draws; clicks go to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    for (const TBevel::TLine& line : bevel_->Lines()) {
      painter.setPen(line.Light ? QColor(255, 255, 255) : QColor(128, 128, 128));
      painter.drawLine(line.X1, line.Y1, line.X2, line.Y2);
    }
  }

 private:
  TBevel* bevel_;
};

}  // namespace

void TBevel::CreatePeer() { peer_ = new Peer{new BevelWidget(this, Parent()->GetPeer()->widget)}; }
