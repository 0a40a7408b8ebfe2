/*
 * Drives the formula edit control on its own with simulated keys, scroll bar moves and font
 * changes, then reads back its text, caret, margins and pixels. Most tests get a shown, focused
 * control from one helper, which applies options and text before it places the caret. Key handling
 * is checked through a table whose rows each pair changed options with keys and the expected
 * result. The other tests cover overwriting, undo, the line number gutter, paging, the right edge
 * and the scroll hint.
 */
#include "editor/formulaeditor/FormulaEdit.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QToolTip>

#include <functional>
#include <memory>
#include <vector>

namespace zt {
namespace {

// The caret is placed last because setPlainText puts it back to the start. The control is shown
// and focused so that key events, layout and scrolling work as in a window.
std::unique_ptr<TFormulaEdit> MakeEdit(const QString& text, TCodePosition caret, TFormulaEditOptions options = {}) {
  auto edit = std::make_unique<TFormulaEdit>();
  edit->SetOptions(options);
  edit->setPlainText(text);
  edit->resize(400, 300);
  edit->show();
  edit->setFocus();
  edit->SetCodePosition(caret);
  return edit;
}

// Configure changes a fresh set of default options before the control is made, and Keys then acts
// on the finished control. Name appears in the failure message.
struct TKeyCase {
  const char* Name;
  QString Text;
  TCodePosition Caret;
  std::function<void(TFormulaEditOptions&)> Configure;
  std::function<void(TFormulaEdit&)> Keys;
  QString Expected;
  TCodePosition ExpectedCaret;
};

TEST(FormulaEdit, KeysBehaveAsTheOptionsSay) {
  const auto none = [](TFormulaEditOptions&) {};
  const auto key = [](Qt::Key k, int times = 1) {
    return [k, times](TFormulaEdit& edit) {
      for (int i = 0; i < times; ++i) QTest::keyClick(&edit, k);
    };
  };
  // Plain tabs fill up to the next multiple of the width: with 2, column 2 gets two blanks and
  // column 3 gets one. Smart tabs aim at the words of the line above: under "  if x" they stop at
  // column 2, then 5. Smart deletion goes from column 6 back to the smaller indent 2 of the line
  // above.
  const std::vector<TKeyCase> cases = {
      {"tab width 2 to the next stop", "abcd", {0, 2}, [](TFormulaEditOptions& o) { o.TabWidth = 2; },
       key(Qt::Key_Tab), "ab  cd", {0, 4}},
      {"tab width 2 from a stop", "abcd", {0, 3}, [](TFormulaEditOptions& o) { o.TabWidth = 2; },
       key(Qt::Key_Tab), "abc d", {0, 4}},
      {"tab character", "ab", {0, 1}, [](TFormulaEditOptions& o) { o.TabsToSpaces = false; }, key(Qt::Key_Tab),
       "a\tb", {0, 2}},
      {"smart tab under the next word", "  if x\n", {1, 0}, [](TFormulaEditOptions& o) { o.SmartTabs = true; },
       key(Qt::Key_Tab), "  if x\n  ", {1, 2}},
      {"smart tab again", "  if x\n  ", {1, 2}, [](TFormulaEditOptions& o) { o.SmartTabs = true; },
       key(Qt::Key_Tab), "  if x\n     ", {1, 5}},
      {"auto indent", "    z = 1", {0, 9}, none, key(Qt::Key_Return), "    z = 1\n    ", {1, 4}},
      {"home to the first non-blank", "   abc", {0, 5}, none, key(Qt::Key_Home), "   abc", {0, 3}},
      {"home twice to the line start", "   abc", {0, 5}, none, key(Qt::Key_Home, 2), "   abc", {0, 0}},
      {"smart tab delete to the outer indent", "a\n  b\n      ", {2, 6},
       [](TFormulaEditOptions& o) { o.SmartTabDelete = true; }, key(Qt::Key_Backspace), "a\n  b\n  ", {2, 2}},
      {"backspace after text deletes one", "a\n  bc", {1, 4}, [](TFormulaEditOptions& o) { o.SmartTabDelete = true; },
       key(Qt::Key_Backspace), "a\n  b", {1, 3}},
      {"trailing blanks leave with the caret", "x\ny", {0, 1}, none,
       [](TFormulaEdit& edit) {
         // The two blanks were typed at the line's end and are dropped when the caret leaves. The
         // line below has one character, so the caret ends at column 1.
         QTest::keyClicks(&edit, "1  ");
         QTest::keyClick(&edit, Qt::Key_Down);
       },
       "x1\ny", {1, 1}},
      {"untouched lines keep theirs", "x  \ny  ", {0, 0}, none, key(Qt::Key_Down), "x  \ny  ", {1, 0}},
  };
  for (const TKeyCase& c : cases) {
    TFormulaEditOptions options;
    c.Configure(options);
    auto edit = MakeEdit(c.Text, c.Caret, options);
    c.Keys(*edit);
    EXPECT_EQ(edit->toPlainText(), c.Expected) << c.Name;
    EXPECT_EQ(edit->CodePosition(), c.ExpectedCaret) << c.Name;
  }
}

TEST(FormulaEdit, InsertTogglesOverwriteAndReportsIt) {
  auto edit = MakeEdit("abc", {0, 0});
  QSignalSpy status(edit.get(), &TFormulaEdit::OnStatusChange);
  QTest::keyClick(edit.get(), Qt::Key_Insert);
  EXPECT_TRUE(edit->overwriteMode());
  // Switching may report more than one status change, so only a minimum is required.
  EXPECT_GE(status.count(), 1);
  QTest::keyClicks(edit.get(), "x");
  EXPECT_EQ(edit->toPlainText(), "xbc");
  // "y" and "z" replace "b" and "c"; at the line's end nothing is left to replace, so "w" is
  // appended.
  QTest::keyClicks(edit.get(), "yzw");
  EXPECT_EQ(edit->toPlainText(), "xyzw");
  // One undo step for the typed run, replaced characters included.
  edit->undo();
  EXPECT_EQ(edit->toPlainText(), "abc");
  QTest::keyClick(edit.get(), Qt::Key_Insert);
  EXPECT_FALSE(edit->overwriteMode());
  edit->SetCodePosition({0, 0});
  QTest::keyClicks(edit.get(), "x");
  EXPECT_EQ(edit->toPlainText(), "xabc");
}

TEST(FormulaEdit, CodePositionWordAndUndo) {
  auto edit = MakeEdit("a\nb\n\tx = my_var2 + 1\n", {0, 0});
  QTextCursor selecting = edit->textCursor();
  // Everything is selected first so that the next call has a selection to drop when it sets the
  // caret.
  selecting.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  edit->setTextCursor(selecting);
  // The tab counts as one character, so column 5 is the "m" of "my_var2". Digits and the
  // underscore belong to the word.
  edit->SetCodePosition({2, 5});
  EXPECT_EQ(edit->CodePosition(), (TCodePosition{2, 5}));
  EXPECT_FALSE(edit->textCursor().hasSelection());
  EXPECT_EQ(edit->WordAtCursor(), "my_var2");

  edit->SetCodePosition({0, 1});
  QTest::keyClicks(edit.get(), "bc def");
  EXPECT_EQ(edit->document()->findBlockByNumber(0).text(), "abc def");
  // The blank in the middle does not split the typed run, so one undo removes all of it.
  edit->undo();
  EXPECT_EQ(edit->document()->findBlockByNumber(0).text(), "a");
}

TEST(FormulaEdit, TheGutterGrowsWithTheLineCount) {
  auto edit = MakeEdit("x", {0, 0});
  const int fiveDigits = edit->GutterWidth();
  edit->setPlainText(QString("\n").repeated(99998));
  EXPECT_EQ(edit->GutterWidth(), fiveDigits);
  edit->setPlainText(QString("\n").repeated(99999));
  EXPECT_GT(edit->GutterWidth(), fiveDigits);
}

TEST(FormulaEdit, PageDownMovesTheVisibleLinesLessOne) {
  QString text;
  for (int i = 0; i < 200; ++i) text += QString("line %1\n").arg(i);
  auto edit = MakeEdit(text, {0, 0});
  const int visible = edit->viewport()->height() / edit->fontMetrics().lineSpacing();
  QTest::keyClick(edit.get(), Qt::Key_PageDown);
  // One line less than fits is skipped, so the last visible line stays in view as the first after
  // paging.
  EXPECT_EQ(edit->CodePosition().Row, visible - 1);
}

TEST(FormulaEdit, AFixedFontAndTheRightEdgeAtColumnEightyInTheButtonFaceColour) {
  auto edit = MakeEdit("x", {0, 0});
  EXPECT_EQ(edit->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Button, QColor(10, 200, 30));
  edit->setPalette(palette);
  // The width of 90 characters beyond the gutter leaves the edge at column 80 inside the picture.
  edit->resize(edit->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 90 + edit->GutterWidth(), 200);
  const QImage image = edit->viewport()->grab().toImage();
  const int x = edit->RightEdgeX();
  ASSERT_LT(x, image.width());
  // The only text line is at the top, so at height 150 no character can cover the edge. The pixel
  // three to the left shows that the colour is a line and not the background.
  EXPECT_EQ(image.pixelColor(x, 150), QColor(10, 200, 30));
  EXPECT_NE(image.pixelColor(x - 3, 150), QColor(10, 200, 30));
}

TEST(FormulaEdit, DraggingTheScrollBarShowsTheTopLine) {
  auto edit = MakeEdit(QString("x\n").repeated(500), {0, 0});
  QScrollBar& bar = *edit->verticalScrollBar();
  // Holding the slider down makes the position change count as dragging, which is what brings up
  // the hint.
  bar.setSliderDown(true);
  bar.setSliderPosition(41);
  EXPECT_EQ(edit->cursorForPosition(QPoint(0, 0)).blockNumber(), 41);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), "Top Line: 42");
  bar.setSliderDown(false);
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));

  TFormulaEditOptions options;
  options.ShowScrollHint = false;
  edit->SetOptions(options);
  bar.setSliderDown(true);
  bar.setSliderPosition(10);
  // The wait gives a hint that appears late the chance to show before its absence is checked.
  QTest::qWait(50);
  EXPECT_FALSE(QToolTip::isVisible());
  bar.setSliderDown(false);
}

TEST(FormulaEdit, TabStopsAndGutterFollowTheFont) {
  TFormulaEditOptions options;
  options.TabWidth = 4;
  options.TabsToSpaces = false;
  auto edit = MakeEdit("x", {0, 0}, options);
  const int gutter = edit->GutterWidth();
  QFont font = edit->font();
  font.setPointSize(font.pointSize() * 2);
  edit->setFont(font);
  // The tab stops have to be worked out again from the new font, four blanks wide, or they would
  // keep the old font's distance.
  EXPECT_DOUBLE_EQ(edit->tabStopDistance(), edit->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 4);
  EXPECT_GT(edit->GutterWidth(), gutter);
  // The text area has to move along with the wider gutter, or the line numbers would overlap the
  // text.
  EXPECT_EQ(edit->viewport()->x(), edit->contentsRect().left() + edit->GutterWidth());
}

}  // namespace
}  // namespace zt
