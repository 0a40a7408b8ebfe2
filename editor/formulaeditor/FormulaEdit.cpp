/*
 * Adds a code editor's keys and decorations to Qt's plain-text edit. A key press goes to HandleKey
 * first, which carries out the commands that the options switch on; what it turns down goes on to
 * Qt. While a key press runs, the document's change signal notes the edited line, and CaretMoved
 * trims that line once the caret has left it. The gutter is a child widget over the left viewport
 * margin that hands its painting back to the control, which knows the block geometry. Font,
 * option, size and line-count changes end in UpdateGutter, which keeps margin and gutter equally
 * wide.
 */
#include "editor/formulaeditor/FormulaEdit.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolTip>

#include <algorithm>

#include "controls/widgets/SmallControls.h"
#include "foundation/TextConversion.h"

namespace zt {

namespace {

constexpr int kGutterWidth = 24;
constexpr int kMinimumDigits = 5;
constexpr int kRightEdgeColumn = 80;


bool FormulaEditIsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// The number of leading blanks and tabs.
int IndentLength(const QString& line) {
  // Counts characters, not screen columns: a tab adds one, and a line of nothing but blanks
  // returns its full length.
  int i = 0;
  while (i < line.size() && IsBlank(line[i].toLatin1())) ++i;
  return i;
}

}  // namespace

class TFormulaEdit::TGutter : public QWidget {
 public:
  explicit TGutter(TFormulaEdit& edit) : QWidget(&edit), FEdit(edit) {}

 protected:
  void paintEvent(QPaintEvent* event) override { FEdit.PaintGutter(event); }

 private:
  TFormulaEdit& FEdit;
};

TFormulaEdit::TFormulaEdit(QWidget* parent) : QPlainTextEdit(parent), FGutter(new TGutter(*this)) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Paging and the scroll hint rely on this: one scroll bar step is one line.
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setTabChangesFocus(false);
  connect(this, &QPlainTextEdit::blockCountChanged, this, &TFormulaEdit::UpdateGutter);
  // A nonzero dy means the text was scrolled, and the gutter's pixels move along by the same
  // amount. Otherwise just the rows of the repainted part are drawn again.
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
    if (dy != 0) {
      FGutter->scroll(0, dy);
    } else {
      FGutter->update(0, rect.y(), FGutter->width(), rect.height());
    }
  });
  connect(verticalScrollBar(), &QScrollBar::sliderMoved, this, &TFormulaEdit::ScrollBarDragged);
  connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [] { QToolTip::hideText(); });
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TFormulaEdit::CaretMoved);
  connect(this, &QPlainTextEdit::selectionChanged, this, &TFormulaEdit::OnStatusChange);
  connect(this, &QPlainTextEdit::modificationChanged, this, &TFormulaEdit::OnStatusChange);
  // Changes made outside a key press, such as setting the whole text, mark no line, so moving the
  // caret through it afterwards trims nothing.
  connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int) {
    if (FInKeyPress && !FTrimming) FEditedLine = document()->findBlock(position).blockNumber();
  });
  UpdateMetrics();
}

void TFormulaEdit::SetOptions(const TFormulaEditOptions& options) {
  FOptions = options;
  UpdateMetrics();
}

void TFormulaEdit::UpdateMetrics() {
  // The lower bound keeps a zero or negative TabWidth from giving tab stops without width.
  setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * std::max(1, FOptions.TabWidth));
  UpdateGutter();
}

void TFormulaEdit::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) UpdateMetrics();
}

void TFormulaEdit::ScrollBarDragged(int value) {
  if (!FOptions.ShowScrollHint) return;
  // Beside the bar, level with the pointer that drags it.
  const QScrollBar& bar = *verticalScrollBar();
  const QPoint pointer = bar.mapFromGlobal(QCursor::pos());
  // The bar counts lines from 0; there is one line per block, lines never wrap.
  const QString hint = QString("Top Line: %1").arg(value + 1);
  const int width = QFontMetrics(QToolTip::font()).horizontalAdvance(hint) + ScaleDpi(*this, 16);
  QToolTip::showText(bar.mapToGlobal(QPoint(-width, std::clamp(pointer.y(), 0, bar.height()))), hint, this);
}

TCodePosition TFormulaEdit::CodePosition() const {
  const QTextCursor cursor = textCursor();
  return {cursor.blockNumber(), cursor.positionInBlock()};
}

void TFormulaEdit::SetCodePosition(TCodePosition position) {
  QTextBlock block = document()->findBlockByNumber(std::clamp(position.Row, 0, document()->blockCount() - 1));
  QTextCursor cursor(block);
  // A block's length counts its separator, so the last valid column is one less: the line "abc"
  // has length 4 and takes columns 0 to 3, where 3 is the place after the c.
  cursor.setPosition(block.position() + std::clamp(position.Column, 0, static_cast<int>(block.length()) - 1));
  setTextCursor(cursor);
}

QString TFormulaEdit::WordAtCursor() const {
  const QTextCursor cursor = textCursor();
  const QString line = cursor.block().text();
  // Grows from the caret in both directions, so a caret at either edge of a word finds it too: in
  // "ab_c+d" column 4 gives ab_c and column 5 gives d.
  int start = cursor.positionInBlock();
  int end = start;
  while (start > 0 && FormulaEditIsWordChar(line[start - 1])) --start;
  while (end < line.size() && FormulaEditIsWordChar(line[end])) ++end;
  return line.mid(start, end - start);
}

int TFormulaEdit::GutterWidth() const {
  int width = ScaleDpi(*this, kGutterWidth);
  if (FOptions.ShowLineNumbers) {
    // Room for five digits is the least, so the width stays put until the text reaches 100000
    // lines. With digits 8 pixels wide and no scaling the gutter takes max(24, 8 * 5 + 8) = 48
    // pixels.
    const int digits = std::max(kMinimumDigits, static_cast<int>(QString::number(blockCount()).size()));
    width = std::max(width, fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits + ScaleDpi(*this, 8));
  }
  return width;
}

void TFormulaEdit::UpdateGutter() {
  setViewportMargins(GutterWidth(), 0, 0, 0);
  const QRect area = contentsRect();
  FGutter->setGeometry(area.left(), area.top(), GutterWidth(), area.height());
  FGutter->update();
}

void TFormulaEdit::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  UpdateGutter();
}

int TFormulaEdit::RightEdgeX() const {
  // The content offset follows the horizontal scroll bar, so the line stays at its text column
  // while the view moves sideways.
  return static_cast<int>(contentOffset().x() + document()->documentMargin()) +
         fontMetrics().horizontalAdvance(QLatin1Char(' ')) * kRightEdgeColumn;
}

void TFormulaEdit::paintEvent(QPaintEvent* event) {
  // Qt paints first, so the edge lies over text that runs past it.
  QPlainTextEdit::paintEvent(event);
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Button));
  const int x = RightEdgeX();
  painter.drawLine(x, event->rect().top(), x, event->rect().bottom());
}

void TFormulaEdit::PaintGutter(QPaintEvent* event) {
  QPainter painter(FGutter);
  painter.fillRect(event->rect(), palette().color(QPalette::Button));
  if (!FOptions.ShowLineNumbers) return;
  painter.setPen(palette().color(QPalette::ButtonText));
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    // Viewport coordinates serve in the gutter unchanged, because both start at the same top edge.
    const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
    // Blocks come from top to bottom, so no later one can touch the area to repaint.
    if (box.top() > event->rect().bottom()) break;
    if (block.isVisible() && box.bottom() >= event->rect().top()) {
      painter.drawText(QRectF(0, box.top(), FGutter->width() - ScaleDpi(*this, 4), fontMetrics().height()),
                       Qt::AlignRight, QString::number(block.blockNumber() + 1));
    }
  }
}

void TFormulaEdit::CaretMoved() {
  const int line = textCursor().blockNumber();
  if (line != FCaretLine) {
    const int left = FCaretLine;
    // Stored before the trim: removing text above the caret can move it and call this slot again,
    // which then finds the line unchanged and trims nothing.
    FCaretLine = line;
    if (FOptions.TrimTrailingSpaces && left == FEditedLine) {
      const QTextBlock block = document()->findBlockByNumber(left);
      const QString text = block.text();
      int end = text.size();
      while (end > 0 && IsBlank(text[end - 1].toLatin1())) --end;
      if (block.isValid() && end < text.size()) {
        QTextCursor trim(block);
        trim.setPosition(block.position() + end);
        trim.setPosition(block.position() + text.size(), QTextCursor::KeepAnchor);
        // The trim can run inside a key press; without this flag the change signal would mark the
        // line as edited once more.
        FTrimming = true;
        // Joined to the edit that moved the caret away: one undo step.
        trim.joinPreviousEditBlock();
        trim.removeSelectedText();
        trim.endEditBlock();
        FTrimming = false;
      }
    }
    // The mark lasts for one visit: a caret that later just passes through the line leaves its
    // blanks alone.
    if (left == FEditedLine) FEditedLine = -1;
  }
  emit OnStatusChange();
}

void TFormulaEdit::keyPressEvent(QKeyEvent* event) {
  // Set across both branches, because Qt's own typing changes the document as well.
  FInKeyPress = true;
  if (!isReadOnly() && HandleKey(event)) {
    event->accept();
  } else {
    QPlainTextEdit::keyPressEvent(event);
  }
  FInKeyPress = false;
}

// True means the key has been dealt with. False leaves it to Qt, which keeps chords with Ctrl or
// Alt, and Shift with Insert, Tab or Enter, at their usual meaning.
bool TFormulaEdit::HandleKey(QKeyEvent* event) {
  // Dropped so that Enter, Home or a page key on the keypad acts like its twin on the main
  // keyboard.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const bool shift = modifiers == Qt::ShiftModifier;
  if (modifiers != Qt::NoModifier && !shift) return false;
  switch (event->key()) {
    case Qt::Key_Insert:
      if (shift) return false;
      setOverwriteMode(!overwriteMode());
      emit OnStatusChange();
      return true;
    case Qt::Key_Tab:
      if (shift) return false;
      InsertTab();
      return true;
    case Qt::Key_Backspace:
      // SmartBackspace stands last because it changes the text; when an earlier test or the
      // command itself says no, Qt deletes as usual.
      return !shift && FOptions.SmartTabDelete && !textCursor().hasSelection() && SmartBackspace();
    case Qt::Key_Home:
      if (!FOptions.EnhanceHomeKey) return false;
      Home(shift);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (shift || !FOptions.AutoIndent) return false;
      NewLine();
      return true;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
      if (!FOptions.ScrollByOneLess) return false;
      Page(event->key() == Qt::Key_PageDown, shift);
      return true;
    default:
      if (!overwriteMode() || event->text().isEmpty() || !event->text().front().isPrint()) return false;
      Overwrite(event->text());
      return true;
  }
}

void TFormulaEdit::Overwrite(const QString& text) {
  // Qt overwrites by a deletion and an insertion of its own, and Undo then takes back only the typed character.
  // Here replacement and character are one edit, and a run typed on joins the previous one: one undo step.
  QTextCursor cursor = textCursor();
  // A run goes on while the caret stands where the last one ended and the document has the
  // revision noted then. A caret elsewhere, an undo or another edit in between starts a new undo
  // step.
  const bool typedOn = !cursor.hasSelection() && cursor.position() == FOverwriteEnd &&
                       document()->revision() == FOverwriteRevision;
  if (typedOn) {
    cursor.joinPreviousEditBlock();
  } else {
    cursor.beginEditBlock();
  }
  if (!cursor.hasSelection()) {
    // Never over the line's end.
    const int rest = cursor.block().length() - 1 - cursor.positionInBlock();
    // In "abc" at column 2 the rest is 4 - 1 - 2 = 1, so the c is replaced; at column 3 it is 0
    // and the character is simply inserted.
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor,
                        std::min(rest, static_cast<int>(text.size())));
  }
  cursor.insertText(text);
  cursor.endEditBlock();
  setTextCursor(cursor);
  FOverwriteEnd = cursor.position();
  // Read after the edit block has closed, since this edit raises the revision itself.
  FOverwriteRevision = document()->revision();
}

void TFormulaEdit::InsertTab() {
  QTextCursor cursor = textCursor();
  const int column = cursor.positionInBlock();
  int target = -1;
  if (FOptions.SmartTabs) {
    // The start of the next word, right of the caret, on the nearest non-empty line above.
    for (QTextBlock above = cursor.block().previous(); above.isValid(); above = above.previous()) {
      const QString text = above.text();
      if (text.trimmed().isEmpty()) continue;
      // With "if  foo bar" above and the caret at column 1, the first loop stops at 2 and the
      // second at 4, so three blanks go in. A line that ends too early gives no target; the
      // ordinary tab rule then applies, and lines farther up are not tried.
      int i = column;
      while (i < text.size() && !IsBlank(text[i].toLatin1())) ++i;
      while (i < text.size() && IsBlank(text[i].toLatin1())) ++i;
      if (i < text.size() && i > column) target = i;
      break;
    }
  }
  if (target < 0 && !FOptions.TabsToSpaces) {
    cursor.insertText(QStringLiteral("\t"));
    return;
  }
  if (target < 0) {
    const int width = std::max(1, FOptions.TabWidth);
    // The next multiple of the tab width, at least one column on: with width 8, column 5 goes to 8
    // and column 8 to 16.
    target = (column / width + 1) * width;
  }
  cursor.insertText(QString(target - column, QLatin1Char(' ')));
}

bool TFormulaEdit::SmartBackspace() {
  QTextCursor cursor = textCursor();
  const int column = cursor.positionInBlock();
  // At column 0 there is no indent to take back, and a caret past the indent has text before it:
  // both are left to Qt.
  if (column == 0 || IndentLength(cursor.block().text()) < column) return false;
  // Back to the indent of the nearest line above with a smaller one.
  int target = 0;
  for (QTextBlock above = cursor.block().previous(); above.isValid(); above = above.previous()) {
    if (above.text().trimmed().isEmpty()) continue;
    const int indent = IndentLength(above.text());
    // With indents of 0, 2 and 4 above, nearest last, a caret at column 6 goes back to 4, and one
    // at 4 passes over the equal line and goes to 2. When no line has a smaller indent, the target
    // stays 0.
    if (indent < column) {
      target = indent;
      break;
    }
  }
  cursor.setPosition(cursor.block().position() + target, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  return true;
}

void TFormulaEdit::Home(bool select) {
  QTextCursor cursor = textCursor();
  const int indent = IndentLength(cursor.block().text());
  // With an indent of 4, a caret at column 9 goes to 4, then to 0, then to 4 again.
  const int column = cursor.positionInBlock() == indent ? 0 : indent;
  cursor.setPosition(cursor.block().position() + column, select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
  setTextCursor(cursor);
}

void TFormulaEdit::NewLine() {
  QTextCursor cursor = textCursor();
  const QString text = cursor.block().text();
  // Cut at the caret so that a split inside the indent does not deepen it: with four blanks and
  // the caret at 2, two are copied and the other two move down, which makes four again.
  const QString indent = text.left(std::min(IndentLength(text), cursor.positionInBlock()));
  cursor.beginEditBlock();
  cursor.insertBlock();
  cursor.insertText(indent);
  cursor.endEditBlock();
  setTextCursor(cursor);
}

void TFormulaEdit::Page(bool down, bool select) {
  const int lineHeight = std::max(1, fontMetrics().lineSpacing());
  // A viewport 400 pixels high with 16-pixel lines shows 25 and pages by 24, so one line of the
  // old view stays in sight.
  const int lines = std::max(1, viewport()->height() / lineHeight - 1);
  QTextCursor cursor = textCursor();
  cursor.movePosition(down ? QTextCursor::Down : QTextCursor::Up,
                      select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor, lines);
  QScrollBar& bar = *verticalScrollBar();
  // Scrolled before the caret is set: setTextCursor brings the caret into view by itself, and a
  // page added after that would go too far.
  bar.setValue(bar.value() + (down ? lines : -lines));
  setTextCursor(cursor);
}

}  // namespace zt
