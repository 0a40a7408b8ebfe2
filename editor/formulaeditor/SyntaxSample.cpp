/*
 * Shows a coloured sample text and translates points on it into token kinds. A filter on the text
 * area maps each mouse press to the control's coordinates, asks TokenKindAt and passes a found
 * kind to the click handler, if one is set. TokenKindAt turns the point into a block and a
 * position and leaves the lookup to the highlighter.
 */
#include "editor/formulaeditor/SyntaxSample.h"

#include <QMouseEvent>
#include <QTextBlock>

#include "editor/formulaeditor/EditorSettings.h"

namespace zt {

// Clicks on the control's text area, told as token kinds.
class TSyntaxSample::TClickFilter : public QObject {
 public:
  TClickFilter(TSyntaxSample& sample, QObject* parent) : QObject(parent), FSample(sample) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      const auto& mouse = static_cast<const QMouseEvent&>(*event);
      const QWidget& area = static_cast<const QWidget&>(*watched);
      const TTokenKind kind = FSample.TokenKindAt(area.mapTo(FSample.FEdit, mouse.position().toPoint()));
      if (kind != TTokenKind::tkNull && FSample.FOnTokenClick) FSample.FOnTokenClick(kind);
    }
    // False lets the press go on to the control.
    return false;
  }

 private:
  // The filter is a child of the control, which the sample's destructor deletes, so this reference
  // does not outlive the sample.
  TSyntaxSample& FSample;
};

TSyntaxSample::TSyntaxSample(QWidget* parent, const QString& text)
    : FEdit(new TFormulaEdit(parent)), FHighlighter(new TSynZentrovariumSyn(FEdit->document(), FEdit->palette())) {
  FEdit->setPlainText(text);
  FEdit->setReadOnly(true);
  // Comes after setReadOnly, which sets interaction flags of its own.
  FEdit->setTextInteractionFlags(Qt::NoTextInteraction);
  FEdit->viewport()->installEventFilter(new TClickFilter(*this, FEdit));
}

TSyntaxSample::~TSyntaxSample() { delete FEdit.data(); }

void TSyntaxSample::SetAttributes(const TSynZentrovariumAttributes& attributes) {
  FHighlighter->Assign(attributes);
}

void TSyntaxSample::SetFont(const TFontDescription& font) { FEdit->setFont(EditorFontOf(font)); }

TTokenKind TSyntaxSample::TokenKindAt(QPoint point) {
  const QPoint local = FEdit->viewport()->mapFrom(FEdit, point);
  if (!FEdit->viewport()->rect().contains(local)) return TTokenKind::tkNull;
  const QTextCursor cursor = FEdit->cursorForPosition(local);
  const QRect caret = FEdit->cursorRect(cursor);
  if (local.y() < caret.top() || local.y() > caret.bottom()) return TTokenKind::tkNull;  // below the last line
  // The caret place nearest to the point: the character hit lies left of it when the point does.
  int position = cursor.positionInBlock();
  // A press on the right half of character 5 snaps to caret 6 and steps back to 5. Past the line's
  // end nothing steps back, and the lookup finds no token.
  if (position > 0 && local.x() < caret.left()) --position;
  return FHighlighter->TokenKindAt(cursor.block(), position);
}

}  // namespace zt
