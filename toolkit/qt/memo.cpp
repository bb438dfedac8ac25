// Memos on Qt: a plain-text box.
#include <QPlainTextEdit>

#include "../form.h"
#include "../memo.h"
#include "peer.h"

namespace {

// Shows its selection only while it has the focus, as classic memos do.
class MemoWidget : public QPlainTextEdit {
 public:
  explicit MemoWidget(QWidget* parent) : QPlainTextEdit(parent), shown_(palette()) {
    hidden_ = shown_;
    // Only the active and inactive groups are changed, so that highlight takes the base colour and
    // highlighted text the plain text colour; a selection then looks like unselected text, while
    // the disabled group is left as it was.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
      hidden_.setColor(group, QPalette::Highlight, shown_.color(group, QPalette::Base));
      hidden_.setColor(group, QPalette::HighlightedText, shown_.color(group, QPalette::Text));
    }
    setPalette(hidden_);
  }

 protected:
  // Swapping palettes on focus is what makes the selection show only while the memo has the focus.
  void focusInEvent(QFocusEvent* event) override {
    setPalette(shown_);
    QPlainTextEdit::focusInEvent(event);
  }
  void focusOutEvent(QFocusEvent* event) override {
    setPalette(hidden_);
    QPlainTextEdit::focusOutEvent(event);
  }

 private:
  QPalette shown_, hidden_;
};

}  // namespace

void TMemo::CreatePeer() {
  auto* edit = new MemoWidget(Parent()->GetPeer()->widget);
  peer_ = new Peer{edit};
  QStringList lines;
  // Each line is read as Latin-1, and the lines are joined with '\n'.
  for (const std::string& line : Lines) lines << qtbackend::Text(line);
  edit->setPlainText(lines.join('\n'));
  edit->setReadOnly(ReadOnly);
  // A read-only memo's text can still be selected with the mouse and the keyboard.
  if (ReadOnly) edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  edit->setLineWrapMode(WordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  // ssBoth turns on both bars, and any other value turns on neither; a bar is either always shown
  // or never shown, not shown as needed.
  const bool vertical = ScrollBars == ssVertical || ScrollBars == ssBoth;
  const bool horizontal = ScrollBars == ssHorizontal || ScrollBars == ssBoth;
  edit->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  edit->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  edit->setFocusPolicy(TabStop ? Qt::StrongFocus : Qt::ClickFocus);
}
