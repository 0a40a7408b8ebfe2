// Entry navigation: the Active Formula scan as a table over a file of ten entries, its incremental and time-limited
// runs, the jump list, the box of a window with and without a mode and its Ctrl+Q, and the section jumps.

#include <QAbstractItemView>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "editor/formulaeditor/EntryNavigation.h"
#include "editor/formulaeditor/FormulaEdit.h"
#include "editor/tests/EditorWindowFixture.h"

namespace zt {
namespace {

using test::EditorWindowFixture;

// Ten entries, one of them a comment block. Line numbers (0-based) on the right.
constexpr char kTenEntries[] =
    "; Ten entries for the Active Formula box.\n"  // 0
    "first {\n"                                     // 1
    "init:\n"                                       // 2
    "  z = 0\n"                                     // 3
    "loop:\n"                                       // 4
    "  z = z * z + c\n"                             // 5
    "bailout:\n"                                    // 6
    "  |z| < 4\n"                                   // 7
    "}\n"                                           // 8
    "\n"                                            // 9
    "Second(XAXIS) {\n"                             // 10
    "  z = 1\n"                                     // 11
    "}\n"                                           // 12
    "comment {\n"                                   // 13
    "  just words\n"                                // 14
    "}\n"                                           // 15
    "third {\n"                                     // 16
    "  ; fake {\n"                                  // 17
    "  y = 2\n"                                     // 18
    "  x = 1\n"                                     // 19
    "}\n"                                           // 20
    "class Shape {\n"                               // 21
    "  int x\n"                                     // 22
    "}\n"                                           // 23
    "fifth { x }\n"                                 // 24
    "\n"                                            // 25
    "alpha {\n"                                     // 26
    "}\n"                                           // 27
    "Zeta {\n"                                      // 28
    "}\n"                                           // 29
    "beta {\n"                                      // 30
    "}\n"                                           // 31
    "gamma {\n"                                     // 32
    "}\n";                                          // 33

TEST(ActiveEntryScan, NamesTheEntryOfTheCaretLine) {
  QTextDocument document(QString::fromUtf8(kTenEntries));
  const struct {
    int Line;
    const char* Name;
  } cases[] = {
      {19, "third"},        // a "{" after ";" is passed over
      {9, ""},              // below a closing brace
      {8, "first"},         // the closing brace's own line
      {1, "first"},         // the header itself
      {11, "Second"},       // an option
      {22, "class Shape"},  //
      {14, ""},             // in a comment block
      {25, ""},             // below an entry of one line
      {0, ""},              // above every entry
      {33, "gamma"},
  };
  for (const auto& c : cases) {
    TActiveEntryScan scan;
    EXPECT_EQ(scan.Update(document, c.Line), QString::fromUtf8(c.Name)) << c.Line;
  }
  // A comment block's header is passed over too: the scan goes on to the closing brace above it.
  TActiveEntryScan scan;
  EXPECT_EQ(scan.Update(document, 14), "");
  EXPECT_EQ(scan.LinesExamined(), 3);
}

TEST(ActiveEntryScan, ExaminesOnlyNewLinesAndGivesUpAfterItsTimeLimit) {
  QTextDocument document(QString::fromUtf8(kTenEntries));
  auto now = std::chrono::steady_clock::time_point();
  std::chrono::milliseconds perCall{0};
  TActiveEntryScan scan([&] { return now += perCall; });
  EXPECT_EQ(scan.Update(document, 2), "first");
  EXPECT_EQ(scan.LinesExamined(), 2);
  // Down inside the entry: the lines from the last caret line on, and the box keeps its text.
  EXPECT_EQ(scan.Update(document, 6), std::nullopt);
  EXPECT_EQ(scan.LinesExamined(), 5);
  EXPECT_EQ(scan.Update(document, 4), std::nullopt);
  EXPECT_EQ(scan.LinesExamined(), 0);
  // Past the closing brace.
  EXPECT_EQ(scan.Update(document, 9), "");
  EXPECT_EQ(scan.LinesExamined(), 2);
  // Above the entry found last: everything up to the top again.
  EXPECT_EQ(scan.Update(document, 11), "Second");
  EXPECT_EQ(scan.Update(document, 7), "first");

  // 600 ms a line: the scan gives up after one line and the box keeps its text.
  perCall = std::chrono::milliseconds(600);
  EXPECT_EQ(scan.Update(document, 8), std::nullopt);
  EXPECT_EQ(scan.LinesExamined(), 1);
  // Given up on the way to the top, the box is emptied.
  scan.Reset();
  EXPECT_EQ(scan.Update(document, 19), "");
  EXPECT_EQ(scan.LinesExamined(), 1);
}

TEST(EntryJumpList, EveryEntryButCommentBlocksSortedWithTheCaretsEntrySelected) {
  QTextDocument document(QString::fromUtf8(kTenEntries));
  const QStringList sorted{"alpha", "beta",  "class Shape", "fifth", "first",
                           "gamma", "Second", "third",      "Zeta"};
  const struct {
    int Line;
    const char* Selected;
  } cases[] = {{19, "third"}, {25, "fifth"}, {14, "Second"}, {22, "class Shape"}, {0, "alpha"}};
  for (const auto& c : cases) {
    const TEntryJumpList list = ListEntries(document, c.Line);
    EXPECT_EQ(list.Names, sorted);
    ASSERT_LT(list.Selected, list.Names.size());
    EXPECT_EQ(list.Names[list.Selected].toStdString(), c.Selected) << c.Line;
  }
}

TEST(SectionJumps, WalkTheLabelsOfTheEntry) {
  QTextDocument document(
      "first {\n"                 // 0
      "init:\n"                   // 1
      "  s = \"a:b\"\n"           // 2: in a string
      "  z = 0 ; note: x\n"       // 3: after a semicolon
      "  print(\"a:\") b:\n"      // 4: the first colon in a string
      "loop:\n"                   // 5
      "  z = z * z\n"             // 6
      "bailout:\n"                // 7
      "  |z| < 4\n"               // 8
      "}\n"                       // 9
      "second {\n"                // 10
      "init:\n"                   // 11
      "}\n");                     // 12
  const struct {
    int From;
    int Next;
    int Previous;
  } cases[] = {{1, 5, 0}, {2, 5, 1}, {5, 7, 1}, {7, 9, 5}, {9, 9, 7}, {0, 1, 0}, {11, 12, 10}};
  for (const auto& c : cases) {
    EXPECT_EQ(NextSectionLine(document, c.From), c.Next) << c.From;
    EXPECT_EQ(PreviousSectionLine(document, c.From), c.Previous) << c.From;
  }
}

class EntryNavigationWindow : public EditorWindowFixture {};

TEST_F(EntryNavigationWindow, TheBoxFollowsTheCaretAndCtrlQJumpsToAnEntry) {
  const std::string file = WriteFile("ten.zfm", kTenEntries);
  TEditForm* form = OpenInEditor(file);
  Activate(*form);
  TFormulaInputBox& box = form->FormulaInput();
  // Right after loading the box names the caret's entry (none above the first).
  EXPECT_EQ(box.count(), 1);
  EXPECT_EQ(box.currentText(), "");
  form->SetCodePosition({19, 2});
  EXPECT_TRUE(form->Navigation().Timer().isActive());
  EXPECT_EQ(form->Navigation().Timer().interval(), 300);
  EXPECT_TRUE(test::WaitFor([&] { return box.currentText() == "third"; }));
  EXPECT_EQ(box.count(), 1);

  QTest::keyClick(&form->Edit(), Qt::Key_Q, Qt::ControlModifier);
  ASSERT_TRUE(test::WaitFor([&] { return box.view()->isVisible(); }));
  EXPECT_EQ(box.count(), 9);
  EXPECT_EQ(box.currentText(), "third");
  // One down from "third": "Zeta", whose header is line 28.
  QTest::keyClick(box.view(), Qt::Key_Down);
  QTest::keyClick(box.view(), Qt::Key_Return);
  EXPECT_TRUE(test::WaitFor([&] { return !box.view()->isVisible(); }));
  EXPECT_EQ(form->CodePosition(), (TCodePosition{28, 0}));
  EXPECT_TRUE(test::WaitFor([&] { return form->Edit().hasFocus(); }));
  EXPECT_TRUE(test::WaitFor([&] { return box.currentText() == "Zeta" && box.count() == 1; }));

  // The section keys (the offscreen platform leaves no window active after a popup).
  Activate(*form);
  form->SetCodePosition({2, 3});
  QTest::keyClick(&form->Edit(), Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(form->CodePosition(), (TCodePosition{4, 0}));
  QTest::keyClick(&form->Edit(), Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(&form->Edit(), Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(form->CodePosition(), (TCodePosition{1, 0}));
}

TEST_F(EntryNavigationWindow, AWindowWithoutAModeLeavesTheBoxEmpty) {
  const std::string file = WriteFile("ten.txt", kTenEntries);
  TEditForm* form = OpenInEditor(file);
  Activate(*form);
  TFormulaInputBox& box = form->FormulaInput();
  form->SetCodePosition({19, 2});
  form->Navigation().UpdateActiveFormula();
  EXPECT_EQ(box.count(), 0);
  QTest::keyClick(&form->Edit(), Qt::Key_Q, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_EQ(box.count(), 0);
  EXPECT_FALSE(box.view()->isVisible());
  EXPECT_FALSE(box.isEnabled());
}

}  // namespace
}  // namespace zt
