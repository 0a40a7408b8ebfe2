/*
 * Exercises the syntax sample that the registered IEditorWindows service creates, first on a bare
 * widget and then inside the preferences form. The fixture registers the editor's services before
 * each test and takes them away afterwards. CharacterCentre turns a line and column into a point
 * of the sample widget, which goes either straight to TokenKindAt or, mapped to the viewport, into
 * a simulated click. Lines and columns count from 0 within kSampleText, so an edit to that text
 * shifts the expected positions.
 */
#include "editor/EditorServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>

#include <vector>

#include "controls/settings/UIConfigManager.h"
#include "foundation/ProgramVersion.h"
#include "shell/EditorServices.h"
#include "shell/tests/support/EditorTestDoubles.h"
#include "shell/options/OptionsForm.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt {
namespace {

// The text of the preferences' syntax page.
const char* const kSampleText =
    "comment {\n"
    "  Syntax highlighting example.\n"
    "  Click to select syntax element.\n"
    "}\n"
    "\n"
    "Mandelbrot {\n"
    "; Basic Mandelbrot formula.\n"
    "$define debug\n"
    "init:\n"
    "  z = (0, 0)\n"
    "loop:\n"
    "  z = sqr(z) + #pixel\n"
    "bailout:\n"
    "  |z| <= @bailout\n"
    "default:\n"
    "  title = \"Mandelbrot\"\n"
    "  param bailout\n"
    "    caption = \"Bail-out value\"\n"
    "    default = 4.0\n"
    "  endparam\n"
    "}";

// The centre of the character at Column of Line, in the sample widget's coordinates.
QPoint CharacterCentre(QPlainTextEdit& edit, int line, int column) {
  // Column must name a character of the line. At the line's end NextCharacter would go on to the
  // next line, and the middle of the two caret positions would belong to neither.
  QTextCursor cursor(edit.document()->findBlockByNumber(line));
  cursor.setPosition(cursor.block().position() + column);
  const QRect left = edit.cursorRect(cursor);
  cursor.movePosition(QTextCursor::NextCharacter);
  const QRect right = edit.cursorRect(cursor);
  // cursorRect answers in viewport coordinates, so the point is moved by the viewport's offset
  // within the widget.
  return edit.viewport()->mapTo(&edit, QPoint((left.x() + right.x()) / 2, left.center().y()));
}

class EditorServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallEditorServices(); }
  void TearDown() override { test::UnregisterEditorServices(); }
};

TEST_F(EditorServicesTest, TheSyntaxSampleTellsTheTokenUnderAPointAndAClick) {
  // Stops the test here, since the service is dereferenced next.
  ASSERT_NE(Registered<IEditorWindows>(), nullptr);
  QWidget page;
  std::unique_ptr<ISyntaxSample> sample = Registered<IEditorWindows>()->CreateSyntaxSample(&page, kSampleText);
  // A cast to a reference throws when the widget is of another type, so the test fails instead of
  // going on with a null pointer.
  auto& edit = dynamic_cast<QPlainTextEdit&>(sample->Widget());
  EXPECT_EQ(edit.parentWidget(), &page);
  EXPECT_TRUE(edit.isReadOnly());
  EXPECT_EQ(edit.textInteractionFlags(), Qt::NoTextInteraction);
  // The height leaves room below the 21 lines: the probes at y = 490 must lie under the last one
  // and still inside the widget.
  edit.resize(500, 500);
  page.show();
  QApplication::processEvents();

  EXPECT_EQ(sample->TokenKindAt(CharacterCentre(edit, 8, 0)), TTokenKind::tkLabel);   // "init:"
  EXPECT_EQ(sample->TokenKindAt(CharacterCentre(edit, 8, 4)), TTokenKind::tkLabel);   // its colon
  // Column 12 is the "a" of "Mandelbrot": the opening quote stands at column 10.
  EXPECT_EQ(sample->TokenKindAt(CharacterCentre(edit, 15, 12)), TTokenKind::tkString);
  EXPECT_EQ(sample->TokenKindAt(CharacterCentre(edit, 0, 3)), TTokenKind::tkComment);
  // In "  z = sqr(z) + #pixel" column 6 is the "s" of sqr and column 16, on the next line, the "p"
  // after the "#".
  EXPECT_EQ(sample->TokenKindAt(CharacterCentre(edit, 11, 6)), TTokenKind::tkFunction);
  EXPECT_EQ(sample->TokenKindAt(CharacterCentre(edit, 11, 16)), TTokenKind::tkPredefined);
  // Right of a line's end and below the last line there is no token.
  EXPECT_EQ(sample->TokenKindAt(CharacterCentre(edit, 8, 4) + QPoint(100, 0)), TTokenKind::tkNull);
  EXPECT_EQ(sample->TokenKindAt(QPoint(100, 490)), TTokenKind::tkNull);

  std::vector<TTokenKind> clicked;
  sample->SetOnTokenClick([&clicked](TTokenKind kind) { clicked.push_back(kind); });
  const auto click = [&edit](QPoint point) {
    // A scroll area takes its mouse input on the viewport, so the click is sent there and the
    // point mapped back from the widget's coordinates.
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, edit.viewport()->mapFrom(&edit, point));
  };
  click(CharacterCentre(edit, 13, 10));  // "@bailout"
  // There is no token here, so the callback must stay silent: three clicks, but two kinds
  // recorded.
  click(QPoint(100, 490));
  click(CharacterCentre(edit, 7, 2));  // "$define debug"
  EXPECT_EQ(clicked, (std::vector<TTokenKind>{TTokenKind::tkParameter, TTokenKind::tkDirective}));
  EXPECT_FALSE(edit.textCursor().hasSelection());
}

TEST_F(EditorServicesTest, TheSampleTakesAttributesAndTheEditorFont) {
  QWidget page;
  std::unique_ptr<ISyntaxSample> sample = Registered<IEditorWindows>()->CreateSyntaxSample(&page, kSampleText);
  auto& edit = dynamic_cast<QPlainTextEdit&>(sample->Widget());
  QApplication::processEvents();
  const QTextBlock label = edit.document()->findBlockByNumber(8);
  // Reads the layout afresh at each call, so it sees formats set later. The first range of "init:"
  // covers the label; with no range at all, value(0) gives a default format, whose weight is
  // Normal.
  const auto labelWeight = [&label] { return label.layout()->formats().value(0).format.fontWeight(); };
  EXPECT_EQ(labelWeight(), QFont::Bold);
  TSynZentrovariumAttributes attributes;
  attributes.GetAttribute(TTokenKind::tkLabel)->Style = 0;
  // No events are processed before the next check, so the sample must be highlighted again within
  // this call.
  sample->SetAttributes(attributes);
  EXPECT_EQ(labelWeight(), QFont::Normal);

  // The missing family is replaced by the system's fixed font, while the size asked for is kept.
  sample->SetFont({"No Such Font Family", 14, 0});
  EXPECT_EQ(edit.font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  EXPECT_EQ(edit.font().pointSize(), 14);
}

TEST_F(EditorServicesTest, ThePreferencesSyntaxPageSelectsTheKindOfTheTokenClickedAndShowsItsStyleAtOnce) {
  test::TXdgFolders folders;
  InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
  TOptionsForm form;
  form.show();
  // The syntax page has to be the current tab before the sample can be laid out, scrolled and
  // clicked.
  form.findChild<QTabWidget*>("PageControl")->setCurrentIndex(TOptionsForm::opSyntax);
  QApplication::processEvents();
  auto& edit = *form.findChild<QPlainTextEdit*>("SyntaxSample");
  EXPECT_EQ(edit.toPlainText(), kSampleText);
  EXPECT_EQ(edit.document()->blockCount(), 21);
  auto& kinds = *form.findChild<QListWidget*>("KindList");
  // Kind is the text of the row expected in KindList. Columns point inside a token: {11, 17} is
  // the "i" of "#pixel", which starts at column 15.
  struct TClick {
    int Line;
    int Column;
    const char* Kind;
  } const clicks[] = {{0, 3, "Comments"},  {5, 3, "Entry identifiers"}, {7, 2, "Compiler directives"},
                      {8, 2, "Labels"},    {11, 7, "Functions"},        {11, 17, "Predefined symbols"},
                      {13, 11, "Parameters"}, {15, 12, "Strings"}};
  // The sample shows part of its lines: the line clicked is scrolled into view first.
  const auto clickAt = [&edit](int line, int column) {
    // The scroll comes before CharacterCentre is called, because a character's viewport position
    // changes with it.
    edit.setTextCursor(QTextCursor(edit.document()->findBlockByNumber(line)));
    edit.ensureCursorVisible();
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, {},
                      edit.viewport()->mapFrom(&edit, CharacterCentre(edit, line, column)));
  };
  for (const TClick& click : clicks) {
    SCOPED_TRACE(click.Kind);
    clickAt(click.Line, click.Column);
    EXPECT_EQ(kinds.currentItem()->text().toStdString(), click.Kind);
  }
  // Labels are bold; without, the sample shows them plain at once.
  clickAt(8, 2);
  const QTextBlock label = edit.document()->findBlockByNumber(8);
  const auto labelWeight = [&label] { return label.layout()->formats().value(0).format.fontWeight(); };
  EXPECT_EQ(labelWeight(), QFont::Bold);
  form.findChild<QCheckBox*>("BoldCheck")->click();
  EXPECT_EQ(labelWeight(), QFont::Normal);
  form.reject();
}

// Qt deletes a widget's children with it, so here the sample object outlives its control. The
// tests above that create a sample themselves declare the page first and so end in the opposite
// order.
TEST_F(EditorServicesTest, TheSampleMayGoWithItsParentFirst) {
  auto page = std::make_unique<QWidget>();
  std::unique_ptr<ISyntaxSample> sample = Registered<IEditorWindows>()->CreateSyntaxSample(page.get(), "x");
  page.reset();
  sample.reset();  // its control went with the page: nothing left to delete
}

}  // namespace
}  // namespace zt
