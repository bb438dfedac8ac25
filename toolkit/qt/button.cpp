// Push buttons on Qt.
#include <QPushButton>

#include "../application.h"
#include "../button.h"
#include "../form.h"
#include "peer.h"

void TButton::CreatePeer() {
  auto* b = new QPushButton(Parent()->GetPeer()->widget);
  peer_ = new Peer{b};
  // Enter and Escape are the form's to handle; the button only shows that it is the default.
  b->setAutoDefault(false);
  QObject::connect(b, &QPushButton::clicked, [this] { Application->Guard([this] { Click(); }); });
}

void TButton::SyncPeer() {
  TControl::SyncPeer();
  auto* b = static_cast<QPushButton*>(peer_->widget.data());
  if (!b) return;
  b->setText(qtbackend::Text(Caption));
  b->setDefault(Default);
  b->setFocusPolicy(TabStop ? Qt::StrongFocus : Qt::ClickFocus);
}
