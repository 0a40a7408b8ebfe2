// The block commands: the line rules of Comment, Uncomment, Indent and Outdent as tables, and the commands in an
// editor window by their keys: which lines a selection takes in, the text given back byte for byte, one Undo each.

#include <QTest>
#include <QTextBlock>

#include "editor/formulaeditor/BlockCommands.h"
#include "editor/formulaeditor/FormulaEdit.h"
#include "editor/tests/EditorWindowFixture.h"

namespace zt {
namespace {

using test::EditorWindowFixture;

QStringList Lines(std::initializer_list<const char*> lines) {
  QStringList result;
  for (const char* line : lines) result.push_back(QString::fromUtf8(line));
  return result;
}

TEST(BlockCommands, LineRules) {
  EXPECT_EQ(CommentLines(Lines({"a", "", "  b"})), Lines({"; a", "; ", ";   b"}));
  const struct {
    QStringList Lines;
    QStringList Uncommented;
  } uncomment[] = {
      // Every commented line has a blank after its ";": one goes too.
      {Lines({"; a", ";  b", "\t;\tc", "d"}), Lines({"a", " b", "c", "d"})},
      // One line without: only the semicolons go, on all lines.
      {Lines({"; a", ";x", "  ; b"}), Lines({" a", "x", " b"})},
      {Lines({";"}), Lines({""})},
      // Not commented: a ";" after code, or none at all.
      {Lines({"x ; y", ""}), Lines({"x ; y", ""})},
      {Lines({";; a"}), Lines({"; a"})},
  };
  for (const auto& c : uncomment) EXPECT_EQ(UncommentLines(c.Lines), c.Uncommented) << c.Lines.join('|').toStdString();

  EXPECT_EQ(IndentLines(Lines({"a", "", " b"}), 2, false), Lines({"  a", "", "   b"}));
  EXPECT_EQ(IndentLines(Lines({"a", ""}), 4, true), Lines({"\ta", ""}));
  // One tab, or up to the tab size in blanks.
  EXPECT_EQ(OutdentLines(Lines({"\t\ta", "     b", " c", "d", "\t x", ""}), 4),
            Lines({"\ta", " b", "c", "d", " x", ""}));
}

class BlockCommandsWindow : public EditorWindowFixture {
 protected:
  // Selects from (row, column) to (row, column).
  static void Select(TEditForm& form, TCodePosition from, TCodePosition to) {
    QTextDocument& document = *form.Edit().document();
    QTextCursor cursor(document.findBlockByNumber(from.Row));
    cursor.setPosition(cursor.position() + from.Column);
    cursor.setPosition(document.findBlockByNumber(to.Row).position() + to.Column, QTextCursor::KeepAnchor);
    form.Edit().setTextCursor(cursor);
  }
  static void Key(TEditForm& form, Qt::Key key) { QTest::keyClick(&form.Edit(), key, Qt::ControlModifier); }
  static std::string Text(const TEditForm& form) { return form.Edit().toPlainText().toStdString(); }
};

TEST_F(BlockCommandsWindow, CommentThenUncommentGivesTheTextBackAndEachIsOneUndo) {
  const char* original = "first {\n\tz = 0\n\n  ; note\nloop:\n}";
  TEditForm& form = FormulaWindow(original);
  // Lines 2 to 4; the selection ends in column 1 of line 5, which stays as it is.
  Select(form, {1, 3}, {4, 0});
  Key(form, Qt::Key_L);
  EXPECT_EQ(Text(form), "first {\n; \tz = 0\n; \n;   ; note\nloop:\n}");
  EXPECT_EQ(form.CodePosition(), (TCodePosition{4, 0}));
  EXPECT_FALSE(form.Edit().textCursor().hasSelection());
  Select(form, {1, 0}, {4, 0});
  Key(form, Qt::Key_K);
  EXPECT_EQ(Text(form), original);
  form.Edit().undo();
  EXPECT_EQ(Text(form), "first {\n; \tz = 0\n; \n;   ; note\nloop:\n}");
  form.Edit().undo();
  EXPECT_EQ(Text(form), original);

  // The last line of the text gets no line break after it.
  Select(form, {5, 0}, {5, 1});
  Key(form, Qt::Key_L);
  EXPECT_EQ(Text(form), "first {\n\tz = 0\n\n  ; note\nloop:\n; }");
  // A caret alone is a block of its line.
  form.SetCodePosition({4, 2});
  Key(form, Qt::Key_L);
  EXPECT_EQ(Text(form), "first {\n\tz = 0\n\n  ; note\n; loop:\n; }");
  EXPECT_EQ(form.CodePosition(), (TCodePosition{4, 2}));
}

TEST_F(BlockCommandsWindow, IndentThenOutdentRestoresTheBlockWithTheSameLinesSelected) {
  const char* original = "a {\nz = 0\n\n\tw = 1\n}";
  TEditForm& form = FormulaWindow(original);
  Select(form, {1, 1}, {3, 2});
  Key(form, Qt::Key_I);
  // Tab size 2 in blanks, from the settings; the empty line stays empty.
  EXPECT_EQ(Text(form), "a {\n  z = 0\n\n  \tw = 1\n}");
  const QTextCursor selected = form.Edit().textCursor();
  EXPECT_EQ(selected.selectedText().toStdString(), "  z = 0\u2029\u2029  \tw = 1");
  Key(form, Qt::Key_U);
  EXPECT_EQ(Text(form), original);
  EXPECT_EQ(form.Edit().textCursor().selectedText().toStdString(), "z = 0\u2029\u2029\tw = 1");
  form.Edit().undo();
  EXPECT_EQ(Text(form), "a {\n  z = 0\n\n  \tw = 1\n}");
  form.Edit().undo();
  EXPECT_EQ(Text(form), original);

  // With tab characters a tab goes in front; a lone caret moves with its line.
  UIConfigManager()->Editor().SetTabCharacters(true);
  UIConfigManager()->Notify();
  form.SetCodePosition({1, 2});
  Key(form, Qt::Key_I);
  EXPECT_EQ(Text(form), "a {\n\tz = 0\n\n\tw = 1\n}");
  EXPECT_EQ(form.CodePosition(), (TCodePosition{1, 3}));
  Key(form, Qt::Key_U);
  EXPECT_EQ(Text(form), original);
}

}  // namespace
}  // namespace zt
