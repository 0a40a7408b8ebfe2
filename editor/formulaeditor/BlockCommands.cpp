#include "editor/formulaeditor/BlockCommands.h"

#include <QTextBlock>
#include <algorithm>

#include "editor/formulaeditor/FormulaEdit.h"
#include "foundation/TextConversion.h"

namespace zt {
namespace {

constexpr char kCommentPrefix[] = "; ";


// Where the ";" of a commented line stands; -1 for a line that is not commented.
qsizetype CommentSign(const QString& line) {
  qsizetype i = 0;
  while (i < line.size() && IsBlank(line[i].toLatin1())) ++i;
  return i < line.size() && line[i] == u';' ? i : -1;
}

// The block's first and last line (0-based) for the selection of Cursor.
std::pair<int, int> BlockLines(const QTextDocument& document, const QTextCursor& cursor) {
  const QTextBlock first = document.findBlock(cursor.selectionStart());
  const QTextBlock last = document.findBlock(cursor.selectionEnd());
  int lastLine = last.blockNumber();
  // A selection that ends in column 1 of a later line does not take that line in.
  if (lastLine > first.blockNumber() && cursor.selectionEnd() == last.position()) --lastLine;
  return {first.blockNumber(), lastLine};
}

}  // namespace

QStringList CommentLines(const QStringList& lines) {
  QStringList result;
  for (const QString& line : lines) result.push_back(kCommentPrefix + line);
  return result;
}

QStringList UncommentLines(const QStringList& lines) {
  // One blank or tab after the ";" goes too only when every commented line has one there.
  bool dropBlank = true;
  for (const QString& line : lines) {
    const qsizetype sign = CommentSign(line);
    if (sign >= 0 && (sign + 1 >= line.size() || !IsBlank(line[sign + 1].toLatin1()))) dropBlank = false;
  }
  QStringList result;
  for (const QString& line : lines) {
    const qsizetype sign = CommentSign(line);
    result.push_back(sign < 0 ? line : line.mid(sign + 1 + (dropBlank ? 1 : 0)));
  }
  return result;
}

QStringList IndentLines(const QStringList& lines, int tabSize, bool tabs) {
  const QString indent = tabs ? QString(u'\t') : QString(tabSize, u' ');
  QStringList result;
  for (const QString& line : lines) result.push_back(line.isEmpty() ? line : indent + line);
  return result;
}

QStringList OutdentLines(const QStringList& lines, int tabSize) {
  QStringList result;
  for (const QString& line : lines) {
    qsizetype cut = 0;
    if (line.startsWith(u'\t')) {
      cut = 1;
    } else {
      while (cut < tabSize && cut < line.size() && line[cut] == u' ') ++cut;
    }
    result.push_back(line.mid(cut));
  }
  return result;
}

void RunBlockCommand(TFormulaEdit& edit, TBlockCommand command) {
  QTextDocument& document = *edit.document();
  // What the selection was: the edit below moves every cursor.
  const QTextCursor selection = edit.textCursor();
  const auto [firstLine, lastLine] = BlockLines(document, selection);
  const TCodePosition caret = edit.CodePosition();
  const bool selected = selection.hasSelection();
  // The selection ended in column 1 of the line after the block.
  const bool endsBelow = selected && document.findBlock(selection.selectionEnd()).blockNumber() > lastLine;
  QStringList lines;
  for (int i = firstLine; i <= lastLine; ++i) lines.push_back(document.findBlockByNumber(i).text());

  const TFormulaEditOptions& options = edit.Options();
  const int tabSize = std::max(1, options.TabWidth);
  QStringList changed;
  switch (command) {
    case TBlockCommand::bcComment:
      changed = CommentLines(lines);
      break;
    case TBlockCommand::bcUncomment:
      changed = UncommentLines(lines);
      break;
    case TBlockCommand::bcIndent:
      changed = IndentLines(lines, tabSize, !options.TabsToSpaces);
      break;
    case TBlockCommand::bcOutdent:
      changed = OutdentLines(lines, tabSize);
      break;
  }
  if (changed == lines) return;

  // The block's lines, without the line break after the last one: a block that ends the text leaves no new
  // empty line behind.
  const QTextBlock last = document.findBlockByNumber(lastLine);
  QTextCursor block(&document);
  block.setPosition(document.findBlockByNumber(firstLine).position());
  block.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
  block.beginEditBlock();
  block.insertText(changed.join(u'\n'));
  block.endEditBlock();

  if (command == TBlockCommand::bcComment || command == TBlockCommand::bcUncomment) {
    edit.SetCodePosition(caret);
  } else if (!selected) {
    // A lone caret keeps its place in the line's text.
    const int shift = static_cast<int>(changed.front().size() - lines.front().size());
    edit.SetCodePosition({caret.Row, std::max(0, caret.Column + shift)});
  } else {
    QTextCursor again(&document);
    again.setPosition(document.findBlockByNumber(firstLine).position());
    const QTextBlock end = document.findBlockByNumber(lastLine);
    // A selection that ended in column 1 of the line after the block does so again.
    again.setPosition(endsBelow ? end.next().position() : end.position() + end.length() - 1,
                      QTextCursor::KeepAnchor);
    edit.setTextCursor(again);
  }
}

}  // namespace zt
