/*
 * Checks the syntax highlighter at three levels: the range state it leaves on each text block, the
 * formats it puts into the block layouts, and the pixels finally drawn. The block states carry the
 * scanner's range from one line to the next, so an edit has to recolour only until a line ends in
 * the same range as before. Qt puts the first colouring off to the event loop, so each test
 * processes events before it reads a result.
 */
#include "editor/formulaeditor/SynZentrovariumSyn.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace zt {
namespace {

// Counts the blocks Qt asks to colour.
class TCountingSyn : public TSynZentrovariumSyn {
 public:
  using TSynZentrovariumSyn::TSynZentrovariumSyn;
  int Calls = 0;

 protected:
  // Counting comes first, then the real colouring, which must still run: it sets the block state
  // by which Qt decides whether to go on to the next block.
  void highlightBlock(const QString& text) override {
    ++Calls;
    TSynZentrovariumSyn::highlightBlock(text);
  }
};

// Block 0 is the heading and each entry takes four blocks, so the header of entry n is block 4n -
// 3: entry 3 starts at 9, entry 4 at 13. The text ends at block 40, and anything appended starts
// at 41.
QString TenEntries() {
  QString text = "Entries of a test file\n";
  for (int i = 1; i <= 10; ++i) text += QString("Entry%1 {\n  a = %1\n  b = sqr(a)\n}\n").arg(i);
  return text;
}

TRangeState EndRangeOf(const QTextBlock& block) { return TSynZentrovariumSyn::RangeOfState(block.userState()); }

// A separate scanner walks the same lines, each started in the range the one before ended in, and
// must agree with the highlighter at every block.
TEST(SynZentrovariumSyn, BlockStatesAreTheScannersEndRanges) {
  QTextDocument document;
  document.setPlainText(TenEntries() + "Text {\n  s = \"one \\\n\ntwo\" ::\nQUJD\nREVG}\n");
  TSynZentrovariumSyn highlighter(&document);
  QApplication::processEvents();  // Qt colours the document on its next event loop pass
  TFormulaScanner scanner;
  TRangeState range = TRangeState::rsOutside;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QString text = block.text();
    scanner.SetLine({reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())}, range);
    // The range is that of the line's end only once all its tokens have been read, hence the loop
    // without a body.
    while (scanner.Next().Kind != TTokenKind::tkNull) {
    }
    range = scanner.Range();
    EXPECT_EQ(EndRangeOf(block), range) << text.toStdString();
  }
  EXPECT_EQ(range, TRangeState::rsOutside);
  // The appended "Text {" is block 41. The string opened in 42 runs on through the empty block 43
  // and closes in 44, where "::" begins the compressed part that 45 belongs to.
  EXPECT_EQ(EndRangeOf(document.findBlockByNumber(42)), TRangeState::rsFormulaString);
  EXPECT_EQ(EndRangeOf(document.findBlockByNumber(43)), TRangeState::rsFormulaString);
  EXPECT_EQ(EndRangeOf(document.findBlockByNumber(45)), TRangeState::rsCompressed);
}

TEST(SynZentrovariumSyn, AnEditColoursOnOnlyUntilTheRangesAgree) {
  QTextDocument document;
  document.setPlainText(TenEntries());
  document.documentLayout();  // the document reports edits once laid out, as in an editor
  TCountingSyn highlighter(&document);
  QApplication::processEvents();
  // Line 10 is "  a = 3", the first body line of the third entry.
  QTextBlock edited = document.findBlockByNumber(10);
  ASSERT_EQ(edited.text(), "  a = 3");
  // Drops the calls of the first full colouring, so that only those caused by the edit are
  // counted.
  highlighter.Calls = 0;
  QTextCursor cursor(edited);
  cursor.movePosition(QTextCursor::EndOfBlock);
  // The brace closes the entry early. Blocks 10 and 11 now end outside instead of inside a
  // formula, so colouring goes on; block 12 ended outside before as well, so it stops there after
  // three calls.
  cursor.insertText("}");
  // The edited line, the rest of the third entry (now comment text) and nothing from the fourth header on.
  EXPECT_EQ(highlighter.Calls, 3);
  EXPECT_EQ(EndRangeOf(document.findBlockByNumber(10)), TRangeState::rsOutside);
  EXPECT_EQ(EndRangeOf(document.findBlockByNumber(11)), TRangeState::rsOutside);
  EXPECT_EQ(highlighter.TokenKindAt(document.findBlockByNumber(11), 2), TTokenKind::tkComment);
  EXPECT_EQ(highlighter.TokenKindAt(document.findBlockByNumber(13), 0), TTokenKind::tkEntry);
  EXPECT_EQ(highlighter.TokenKindAt(document.findBlockByNumber(14), 2), TTokenKind::tkIdentifier);
}

// The format Qt applied at Position of a block.
QTextCharFormat FormatAt(const QTextBlock& block, int position) {
  // The highlighter's formats live in the block's layout and not in the document's own character
  // formats, so they are looked up there. Each range excludes its end position, and a position in
  // no range gives a default format.
  for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
    if (position >= range.start && position < range.start + range.length) return range.format;
  }
  return {};
}

TEST(SynZentrovariumSyn, AttributesAndFileTypeChangeTheFormats) {
  QTextDocument document;
  document.setPlainText("E {\n  if x\n}\n");
  QPalette palette;
  palette.setColor(QPalette::Text, QColor(1, 2, 3));
  palette.setColor(QPalette::Base, QColor(250, 251, 252));
  TSynZentrovariumSyn highlighter(&document, palette);
  QApplication::processEvents();
  const QTextBlock body = document.findBlockByNumber(1);
  // Position 2 is the "i" of "if", a key word, which is bold by default and takes its colours from
  // the palette.
  EXPECT_EQ(FormatAt(body, 2).fontWeight(), QFont::Bold);
  EXPECT_EQ(FormatAt(body, 2).foreground().color(), QColor(1, 2, 3));
  EXPECT_EQ(FormatAt(body, 2).background().color(), QColor(250, 251, 252));

  TSynZentrovariumAttributes attributes;
  THighlighterAttribute& key = *attributes.GetAttribute(TTokenKind::tkKey);
  // These bits are italic, underline and strikeout. Bit 1 is left out, so the default bold goes.
  key.Style = 2 | 4 | 8;
  // Red is the lowest byte: 0x336699 gives red 0x99, green 0x66 and blue 0x33.
  key.Foreground = 0x00336699;  // $00BBGGRR
  // Assign recolours at once; the format is read without another pass of the event loop.
  highlighter.Assign(attributes);
  const QTextCharFormat assigned = FormatAt(body, 2);
  EXPECT_EQ(assigned.fontWeight(), QFont::Normal);
  EXPECT_TRUE(assigned.fontItalic());
  EXPECT_TRUE(assigned.fontUnderline());
  EXPECT_TRUE(assigned.fontStrikeOut());
  EXPECT_EQ(assigned.foreground().color(), QColor(0x99, 0x66, 0x33));

  // In a parameter file "if" is no key word but a plain identifier, so the style just assigned to
  // key words no longer applies.
  highlighter.SetFileType(TSynZtFileType::ftParameters);
  EXPECT_EQ(FormatAt(body, 2).fontWeight(), QFont::Normal);
  EXPECT_FALSE(FormatAt(body, 2).fontItalic());
  EXPECT_EQ(highlighter.TokenKindAt(body, 2), TTokenKind::tkIdentifier);
}

TEST(SynZentrovariumSyn, AnInvalidCharacterIsDrawnYellowOnRed) {
  QPlainTextEdit edit;
  edit.setFrameStyle(0);
  edit.resize(300, 120);
  QFont font = edit.font();
  // Large glyphs have strokes thick enough to hold pure yellow pixels. Blended edge pixels match
  // neither exact colour and are not counted, so the limits below are kept low.
  font.setPointSize(28);
  edit.setFont(font);
  edit.setPlainText("E {\n?\n}\n");
  TSynZentrovariumSyn highlighter(edit.document(), edit.palette());
  edit.show();
  QApplication::processEvents();
  const QImage image = edit.viewport()->grab().toImage();
  int red = 0;
  int yellow = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel == QColor(255, 0, 0)) ++red;
      if (pixel == QColor(255, 255, 0)) ++yellow;
    }
  }
  EXPECT_GT(red, 20);
  EXPECT_GT(yellow, 5);
}

}  // namespace
}  // namespace zt
