// Find, Replace and Go to Line Number of the editor window, through their dialogs' own controls: case and whole
// words, where the caret is left when nothing is found, Replace on a match and elsewhere, Replace All in one pass
// and one Undo, the two dialogs keeping in step, their places kept in the settings, and the line number box.

#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "controls/settings/UIConfigManager.h"
#include "editor/formulaeditor/FindReplace.h"
#include "editor/formulaeditor/FormulaEdit.h"
#include "editor/tests/EditorWindowFixture.h"

namespace zt {
namespace {

using test::EditorWindowFixture;

QPoint Position(TPoint point) { return {point.X, point.Y}; }

class FindReplaceWindow : public EditorWindowFixture {
 protected:
  static void Select(TEditForm& form, int from, int to) {
    QTextCursor cursor = form.Edit().textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    form.Edit().setTextCursor(cursor);
  }
  static std::pair<int, int> Selection(const TEditForm& form) {
    const QTextCursor cursor = form.Edit().textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd()};
  }
  static std::string Text(const TEditForm& form) { return form.Edit().toPlainText().toStdString(); }
  static void Search(TEditorSearchDialog& dialog, const char* text, bool matchCase, bool wholeWord) {
    dialog.FindText().setText(QString::fromUtf8(text));
    dialog.MatchCase().setChecked(matchCase);
    dialog.WholeWord().setChecked(wholeWord);
  }
};

TEST_F(FindReplaceWindow, FindNextHonoursCaseAndWholeWordsAndSaysWhenNothingIsFound) {
  TEditForm& form = FormulaWindow("IF x\nif my_z zz z\nz");
  QTest::keyClick(&form.Edit(), Qt::Key_F, Qt::ControlModifier);
  TEditorSearchDialog& find = form.FindReplace().FindDialog();
  ASSERT_TRUE(find.isVisible());
  EXPECT_FALSE(find.FindNextButton().isEnabled());
  Search(find, "if", false, false);
  EXPECT_TRUE(find.FindNextButton().isEnabled());
  form.SetCodePosition({0, 0});
  find.FindNextButton().click();
  EXPECT_EQ(Selection(form), (std::pair{0, 2}));
  find.FindNextButton().click();
  EXPECT_EQ(Selection(form), (std::pair{5, 7}));
  // Whole words of the formula language: not inside "my_z" nor "zz".
  Search(find, "z", true, true);
  find.FindNextButton().click();
  EXPECT_EQ(Selection(form), (std::pair{16, 17}));
  find.FindNextButton().click();
  EXPECT_EQ(Selection(form), (std::pair{18, 19}));
  // The replace dialog has the same search now.
  EXPECT_EQ(form.FindReplace().ReplaceDialog().FindText().text(), "z");
  EXPECT_TRUE(form.FindReplace().ReplaceDialog().WholeWord().isChecked());

  // Nothing more: the message, and the caret at the end of the former selection.
  test::TModalWatcher watcher;
  find.FindNextButton().click();
  EXPECT_EQ(watcher.Texts, std::vector<std::string>{"Could not find 'z'."});
  EXPECT_EQ(Selection(form), (std::pair{19, 19}));
  Search(find, "IF", true, false);
  Select(form, 8, 2);
  find.FindNextButton().click();
  EXPECT_EQ(watcher.Texts.back(), "Could not find 'IF'.");
  EXPECT_EQ(Selection(form), (std::pair{8, 8}));
  EXPECT_EQ(Text(form), "IF x\nif my_z zz z\nz");
}

TEST_F(FindReplaceWindow, ReplaceOneReplaceAllAndTheTextOfTheReplaceDialog) {
  TEditForm& form = FormulaWindow("a z z z");
  QTest::keyClick(&form.Edit(), Qt::Key_H, Qt::ControlModifier);
  TEditorSearchDialog& replace = form.FindReplace().ReplaceDialog();
  ASSERT_TRUE(replace.isVisible());
  Search(replace, "z", false, false);
  replace.ReplaceText()->setText("w");
  // A selection that is no match: the next match after its start.
  Select(form, 0, 1);
  replace.ReplaceButton()->click();
  EXPECT_EQ(Text(form), "a w z z");
  EXPECT_EQ(Selection(form), (std::pair{4, 5}));
  // A selection that is a match is replaced, and the next one selected.
  replace.ReplaceButton()->click();
  EXPECT_EQ(Text(form), "a w w z");
  EXPECT_EQ(Selection(form), (std::pair{6, 7}));
  form.Edit().undo();
  EXPECT_EQ(Text(form), "a w z z");

  // The find dialog's text changed since: Replace takes its own dialog's.
  form.FindReplace().FindDialog().FindText().setText("a");
  Select(form, 4, 5);
  replace.ReplaceButton()->click();
  EXPECT_EQ(Text(form), "a w w z");
  EXPECT_EQ(form.FindReplace().FindDialog().FindText().text(), "z");

  // Replace All of "z" by "zz": one pass, and one Undo.
  form.Edit().setPlainText("z z z");
  replace.ReplaceText()->setText("zz");
  replace.ReplaceAllButton()->click();
  EXPECT_EQ(Text(form), "zz zz zz");
  form.Edit().undo();
  EXPECT_EQ(Text(form), "z z z");

  test::TModalWatcher watcher;
  Search(replace, "q", false, false);
  replace.ReplaceAllButton()->click();
  replace.ReplaceButton()->click();
  EXPECT_EQ(watcher.Texts, (std::vector<std::string>{"Could not find 'q'.", "Could not find 'q'."}));
  EXPECT_EQ(Text(form), "z z z");
}

TEST_F(FindReplaceWindow, TheDialogsComeBackWhereTheyWereClosedAlsoAfterARestart) {
  {
    TEditForm& form = FormulaWindow("z");
    EXPECT_EQ(Position(UIConfigManager()->Editor().FindDialogPosition()), QPoint(-1, -1));
    form.FindReplace().ShowFind();
    form.FindReplace().ShowReplace();
    form.FindReplace().FindDialog().move(123, 145);
    form.FindReplace().ReplaceDialog().move(321, 154);
    form.FindReplace().FindDialog().CancelButton().click();
    QTest::keyClick(&form.FindReplace().ReplaceDialog(), Qt::Key_Escape);
    EXPECT_FALSE(form.FindReplace().ReplaceDialog().isVisible());
    EXPECT_EQ(Position(UIConfigManager()->Editor().FindDialogPosition()), QPoint(123, 145));
    EXPECT_EQ(Position(UIConfigManager()->Editor().ReplaceDialogPosition()), QPoint(321, 154));
    form.FindReplace().ShowFind();
    EXPECT_EQ(form.FindReplace().FindDialog().pos(), QPoint(123, 145));
    delete &form;
  }
  UIConfigManager()->Save();
  UIConfigManager()->Editor().SetFindDialogPosition({-1, -1});
  UIConfigManager()->Editor().SetReplaceDialogPosition({-1, -1});
  UIConfigManager()->Load();
  EXPECT_EQ(Position(UIConfigManager()->Editor().ReplaceDialogPosition()), QPoint(321, 154));
  TEditForm& form = FormulaWindow("z");
  form.FindReplace().ShowFind();
  form.FindReplace().ShowReplace();
  EXPECT_EQ(form.FindReplace().FindDialog().pos(), QPoint(123, 145));
  EXPECT_EQ(form.FindReplace().ReplaceDialog().pos(), QPoint(321, 154));
}

TEST_F(FindReplaceWindow, GoToLineNumber) {
  std::string text;
  for (int i = 1; i <= 20; ++i) text += "line " + std::to_string(i) + "\n";
  TEditForm& form = FormulaWindow(text.c_str());
  form.SetCodePosition({4, 3});
  const struct {
    const char* Typed;
    TCodePosition Caret;
  } cases[] = {{"12", {11, 0}}, {" 3", {2, 0}}, {"999", {20, 0}}, {"0", {0, 0}}, {"-5", {0, 0}}};
  for (const auto& c : cases) {
    EXPECT_TRUE(test::AnswerModal<QInputDialog>([&] { QTest::keyClick(&form.Edit(), Qt::Key_G, Qt::ControlModifier); },
                                          [&](QInputDialog& dialog) {
                                            EXPECT_EQ(dialog.windowTitle(), "Go to Line Number");
                                            EXPECT_EQ(dialog.labelText(), "New Line Number:");
                                            dialog.setTextValue(c.Typed);
                                            dialog.accept();
                                          }));
    EXPECT_EQ(form.CodePosition(), c.Caret) << c.Typed;
  }
  // The box holds the caret line; text that is no number is shown as an error and the caret stays.
  form.SetCodePosition({6, 2});
  test::TModalWatcher watcher;
  QString shown;
  EXPECT_TRUE(test::AnswerModal<QInputDialog>([&] { QTest::keyClick(&form.Edit(), Qt::Key_G, Qt::ControlModifier); },
                                        [&](QInputDialog& dialog) {
                                          shown = dialog.textValue();
                                          dialog.setTextValue("abc");
                                          dialog.accept();
                                        }));
  EXPECT_EQ(shown, "7");
  EXPECT_TRUE(test::WaitFor([&] { return !watcher.Texts.empty(); }));
  EXPECT_EQ(watcher.Texts, std::vector<std::string>{"'abc' is not a valid integer value."});
  EXPECT_EQ(form.CodePosition(), (TCodePosition{6, 2}));
}

}  // namespace
}  // namespace zt
