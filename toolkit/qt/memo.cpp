// Memos on Qt: a plain-text box.
#include <QPlainTextEdit>

#include "../form.h"
#include "../memo.h"
#include "peer.h"

void TMemo::CreatePeer() {
  auto* edit = new QPlainTextEdit(Parent()->GetPeer()->widget);
  peer_ = new Peer{edit};
  QStringList lines;
  for (const std::string& line : Lines) lines << qtbackend::Text(line);
  edit->setPlainText(lines.join('\n'));
  edit->setReadOnly(ReadOnly);
  if (ReadOnly) edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  edit->setLineWrapMode(WordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  const bool vertical = ScrollBars == ssVertical || ScrollBars == ssBoth;
  const bool horizontal = ScrollBars == ssHorizontal || ScrollBars == ssBoth;
  edit->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  edit->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  edit->setFocusPolicy(TabStop ? Qt::StrongFocus : Qt::ClickFocus);
}
