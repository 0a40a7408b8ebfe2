// Template texts inserted at the caret, the Insert menu's code inserts, Complete Template and the Matching
// Templates dialog, offscreen: the insertion as a table of line, selection and text, every menu item through the
// window's real menu bar, the completion of the default templates (with its one-step undo), and the dialog's rows,
// sorting, memo and stored sizes.

#include <QHeaderView>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>

#include "controls/EditorTemplates.h"
#include "controls/widgets/ListControls.h"
#include "editor/formulaeditor/CodeInserts.h"
#include "editor/formulaeditor/FormulaEdit.h"
#include "editor/formulaeditor/TemplatesForm.h"
#include "editor/tests/EditorWindowFixture.h"
#include "shell/MenuModel.h"

namespace zt {
namespace {

using test::AnswerModal;
using test::EditorWindowFixture;

// Text with "^" at the caret (and, with a second "^", the selection from the first to the second).
struct TMarkedText {
  QString Text;
  int Anchor;
  int Caret;
};

TMarkedText Unmark(const QString& marked) {
  const qsizetype first = marked.indexOf('^');
  const qsizetype second = marked.indexOf('^', first + 1);
  QString text = marked;
  text.remove('^');
  return {text, static_cast<int>(first), static_cast<int>(second < 0 ? first : second - 1)};
}

void SetMarked(TFormulaEdit& edit, const QString& marked) {
  const TMarkedText m = Unmark(marked);
  edit.setPlainText(m.Text);
  QTextCursor cursor = edit.textCursor();
  cursor.setPosition(m.Anchor);
  cursor.setPosition(m.Caret, QTextCursor::KeepAnchor);
  edit.setTextCursor(cursor);
}

// The text with "^" at the caret.
QString Marked(const TFormulaEdit& edit) {
  QString text = edit.toPlainText();
  return text.insert(edit.textCursor().position(), '^');
}

TEST(CodeInserts, TemplateTextsTakeTheLinesIndentAndPutTheCaretWhereTheyMarkIt) {
  struct TCase {
    const char* Before;
    const char* Text;
    const char* After;
  };
  const TCase cases[] = {
      {"    ^", "if |\r  \rendif", "    if ^\n      \n    endif"},
      {"    ^", "else\r  |", "    else\n      ^"},
      {"\t x^ = 1", "elseif |\r", "\t xelseif ^\n\t  = 1"},
      {"z = ^", "sqr(|)", "z = sqr(^)"},
      {"^", "||||", "||^"},
      {"^", "|||||", "||^"},
      {"a ^ b", "&&", "a &&^ b"},
      {"a = ^bcd^;", "sqr(|)", "a = sqr(^);"},
      // On a later line, over a selection.
      {"  one\n  a = ^bcd^", "x|\ry", "  one\n  a = x^\n  y"},
      {"^", "complex |[]", "complex ^[]"},
      {"  ^", "init:\r  |", "  init:\n    ^"},
      {"^", "", "^"},
  };
  for (const TCase& c : cases) {
    TFormulaEdit edit;
    SetMarked(edit, c.Before);
    InsertTemplateText(edit, QString::fromUtf8(c.Text));
    EXPECT_EQ(Marked(edit), QString::fromUtf8(c.After)) << c.Before << " + " << c.Text;
    // One edit block: one Undo brings the text before back.
    edit.undo();
    EXPECT_EQ(edit.toPlainText(), Unmark(c.Before).Text) << c.Text;
  }
}

TEST(CodeInserts, TheWordBeforeTheCaretIsMadeOfLettersAndDigits) {
  const std::pair<const char*, const char*> cases[] = {
      {"  sdt^", "sdt"}, {"x_if^", "if"}, {"a.b2^ c", "b2"}, {"sd ^", ""}, {"^dia", ""}, {"one\nIF^", "IF"}};
  for (const auto& [marked, word] : cases) {
    TFormulaEdit edit;
    SetMarked(edit, marked);
    EXPECT_EQ(TemplateWordBeforeCaret(edit).toStdString(), word) << marked;
  }
}

// ---- the Insert menu ----

class CodeInsertMenu : public EditorWindowFixture {
 protected:
  // The window's Insert menu as its menu bar shows it.
  static QMenu* InsertMenu(TEditForm& form) {
    for (QAction* action : form.MenuBar()->actions())
      if (action->text() == "&Insert") return action->menu();
    return nullptr;
  }
  // The item of a table row: Menu's path of submenus, then the caption.
  static QAction* Item(QMenu& insert, const TCodeInsertItem& row) {
    QMenu* menu = &insert;
    const QString path = QString::fromUtf8(row.Menu);
    for (const QString& caption : path.split('/', Qt::SkipEmptyParts)) {
      QMenu* sub = nullptr;
      for (QAction* action : menu->actions())
        if (action->menu() != nullptr && action->text() == caption) sub = action->menu();
      if (sub == nullptr) return nullptr;
      menu = sub;
    }
    for (QAction* action : menu->actions())
      if (action->menu() == nullptr && action->text() == QString::fromUtf8(row.Caption)) return action;
    return nullptr;
  }
};

TEST_F(CodeInsertMenu, EveryItemInsertsItsTextAtTheCaretAndItsHintNamesIt) {
  TEditForm* form = NewEditorWindow(&Kind(TFileTypeId::fiFormula));
  QMenu* insert = InsertMenu(*form);
  ASSERT_NE(insert, nullptr);
  for (const TCodeInsertItem& row : CodeInsertItems()) {
    if (std::string(row.Caption) == "-") continue;
    QAction* action = Item(*insert, row);
    ASSERT_NE(action, nullptr) << row.Menu << " " << row.Caption;
    EXPECT_EQ(action->statusTip().toStdString(), LongHint(row.Hint));
    // The same text through the insertion routine in a control of its own.
    TFormulaEdit expected;
    SetMarked(expected, "  x ^");
    InsertTemplateText(expected, QString::fromUtf8(row.Text));
    SetMarked(form->Edit(), "  x ^");
    action->trigger();
    EXPECT_EQ(Marked(form->Edit()), Marked(expected)) << row.Caption;
  }

  // Some of them as the user sees them.
  const std::tuple<const char*, const char*, const char*> samples[] = {
      {"&Predefined symbol", "randomrange", "#randomrange^"},
      {"&Variable type", "complex array", "complex ^[]"},
      {"&Operator/&Boolean", "&And ( &&&& )", "&&^"},
      {"&Operator/&Boolean", "&Or ( || )", "||^"},
      {"&Operator", "A&ssignment (=)", "=^"},
      {"&Function/&Trigonometric", "atan2", "atan2(^)"},
      {"&Label", "init", "init:\n  ^"},
      {"", "&IF Statement", "if ^\n  \nendif"}};
  for (const auto& [menu, caption, inserted] : samples) {
    QAction* action = Item(*insert, {menu, caption, "", ""});
    ASSERT_NE(action, nullptr) << caption;
    form->Edit().clear();
    action->trigger();
    EXPECT_EQ(Marked(form->Edit()), QString::fromUtf8(inserted)) << caption;
  }

  // The Insert menu: New Formula, Complete Template, the blocks, then the five submenus.
  QStringList captions;
  for (QAction* action : insert->actions()) captions.push_back(action->isSeparator() ? "-" : action->text());
  EXPECT_EQ(captions.join(",").toStdString(),
            "&New Formula...,-,&Complete Template,-,&IF Statement,&ELSEIF Clause,E&LSE Clause,&WHILE Loop,"
            "&REPEAT Loop,-,&Predefined symbol,&Variable type,&Operator,&Function,&Label");
}

// ---- Complete Template ----

class TemplateCompletion : public ::testing::Test {
 protected:
  TemplateCompletion() { FTemplates.LoadDefaults(); }

  // Completes in a control holding Before; the text with the caret afterwards.
  QString Complete(const QString& before) {
    SetMarked(FEdit, before);
    CompleteTemplate(FOwner, FEdit, FTemplates);
    return Marked(FEdit);
  }

  QWidget FOwner;
  TFormulaEdit FEdit;
  TEditorTemplateList FTemplates;
};

TEST_F(TemplateCompletion, TheWordBeforeTheCaretBecomesItsTemplate) {
  const std::pair<const char*, const char*> cases[] = {
      {"sdt^", "default:\n  title = \"^\""},
      // The exact pattern wins over the longer one it begins.
      {"sd^", "default:\n  ^"},
      {"IF^", "if ^\n  \nendif"},
      {"x_if^", "x_if ^\n  \nendif"},
      {"  di^ x", "  int ^ x"},
      {"  p^", "  param ^\n    caption = \"\"\n  endparam"},
      // The word ending at the caret goes, not text before the selection.
      {"^xx sd^", "xx default:\n  ^"},
      {"xx ^sd^", "xx default:\n  ^"},
  };
  for (const auto& [before, after] : cases) {
    EXPECT_EQ(Complete(before), QString::fromUtf8(after)) << before;
    // One Undo brings the abbreviation back.
    FEdit.undo();
    EXPECT_EQ(FEdit.toPlainText(), Unmark(before).Text) << before;
  }
}

TEST_F(TemplateCompletion, UndoAfterTypingTakesBackOnlyTheCompletion) {
  FEdit.setFocus();
  QTest::keyClicks(&FEdit, "z = sd");
  CompleteTemplate(FOwner, FEdit, FTemplates);
  EXPECT_EQ(FEdit.toPlainText(), "z = default:\n  ");
  FEdit.undo();
  EXPECT_EQ(FEdit.toPlainText(), "z = sd");
}

TEST_F(TemplateCompletion, NoTemplateBeginningWithTheWordIsSaid) {
  for (const char* before : {"zz^", "sd ^", "^", "x_^"}) {
    test::TModalWatcher watcher;
    EXPECT_EQ(Complete(before), QString::fromUtf8(before)) << before;
    const QString word = TemplateWordBeforeCaret(FEdit);
    ASSERT_EQ(watcher.Texts.size(), 1u) << before;
    EXPECT_EQ(QString::fromStdString(watcher.Texts[0]).replace('\n', '\r'), NoMatchingTemplatesMessage(word));
  }
  EXPECT_EQ(NoMatchingTemplatesMessage("zz").toStdString(),
            "There are no templates matching the pattern 'zz'.\rClick Options on the Options menu to define "
            "patterns and templates.");
}

TEST_F(TemplateCompletion, AWordThatBeginsPatternsOffersTheirTemplates) {
  QStringList rows;
  QString caption;
  const bool shown = AnswerModal<TTemplatesForm>([&] { Complete("  d^"); },
                                                 [&](TTemplatesForm& dialog) {
                                                   caption = dialog.windowTitle();
                                                   for (int i = 0; i < dialog.List().ItemCount(); ++i)
                                                     rows.push_back(dialog.List().Caption(i));
                                                   dialog.List().setCurrentIndex(
                                                       dialog.List().model()->index(rows.indexOf("dia"), 0));
                                                   dialog.accept();
                                                 });
  ASSERT_TRUE(shown);
  EXPECT_EQ(caption, "Templates Matching 'd'");
  EXPECT_EQ(rows.join(",").toStdString(), "db,dba,dc,dca,df,dfa,di,dia");
  EXPECT_EQ(Marked(FEdit), "  int ^[]");
  FEdit.undo();
  EXPECT_EQ(FEdit.toPlainText(), "  d");

  // Cancel leaves the text alone.
  EXPECT_TRUE(AnswerModal<TTemplatesForm>([&] { EXPECT_EQ(Complete("l^"), "l^"); },
                                          [](TTemplatesForm& dialog) { dialog.reject(); }));
}

// ---- the Matching Templates dialog ----

class TemplatesForm : public EditorWindowFixture {
 protected:
  TemplatesForm() { FTemplates.LoadDefaults(); }
  static QStringList Column(const TTemplatesForm& dialog, int column) {
    QStringList texts;
    for (int row = 0; row < dialog.List().ItemCount(); ++row)
      texts.push_back(dialog.List().model()->index(row, column).data().toString());
    return texts;
  }
  TEditorTemplateList FTemplates;
};

TEST_F(TemplatesForm, RowsSortByPatternOrDescriptionAndTheMemoShowsTheFocusedTemplate) {
  TTemplatesForm dialog(FTemplates);
  dialog.SetPattern("S");
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.windowTitle(), "Templates Matching 'S'");
  EXPECT_EQ(Column(dialog, 0).join(",").toStdString(), "sb,sd,sdt,sf,sg,si,sl,ss,st");
  EXPECT_EQ(dialog.Template(), "bailout:\r  |");
  EXPECT_EQ(dialog.Memo().toPlainText(), "bailout:\n  |");
  EXPECT_TRUE(dialog.Memo().isReadOnly());

  QHeaderView& header = *dialog.List().header();
  // The sorted column reverses; the focused row stays focused.
  QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, QPoint(header.sectionPosition(0) + 5, 5));
  EXPECT_EQ(Column(dialog, 0).join(",").toStdString(), "st,ss,sl,si,sg,sf,sdt,sd,sb");
  EXPECT_EQ(dialog.List().Caption(dialog.List().currentIndex().row()), "sb");
  // The other column sorts by description, ascending.
  QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, QPoint(header.sectionPosition(1) + 5, 5));
  EXPECT_EQ(Column(dialog, 1).join(",").toStdString(),
            "bailout section,default section,default section with title,final section,global section,"
            "init section,loop section,switch section,transform section");
  // A click on a row shows its raw text, bars included.
  dialog.List().setCurrentIndex(dialog.List().model()->index(2, 0));
  EXPECT_EQ(dialog.Template(), "default:\r  title = \"|\"");
  EXPECT_EQ(dialog.Memo().toPlainText(), "default:\n  title = \"|\"");
}

TEST_F(TemplatesForm, ADoubleClickIsOk) {
  TTemplatesForm dialog(FTemplates);
  dialog.SetPattern("l");
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const QRect row = dialog.List().visualRect(dialog.List().model()->index(1, 0));
  QTest::mouseClick(dialog.List().viewport(), Qt::LeftButton, {}, row.center());
  QTest::mouseDClick(dialog.List().viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.Template(), "while |\r  \rendwhile");
}

TEST_F(TemplatesForm, ColumnWidthsAndTheMemosHeightComeBack) {
  {
    TTemplatesForm dialog(FTemplates);
    dialog.SetPattern("d");
    dialog.resize(500, 360);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.List().SetColumnWidth(0, 123);
    QSplitter& splitter = dialog.Splitter();
    splitter.setSizes({splitter.height() - 150 - splitter.handleWidth(), 150});
    QApplication::processEvents();
    // Buttons right of the list, list and memo as wide as each other.
    EXPECT_EQ(dialog.List().width(), dialog.Memo().width());
    EXPECT_LT(dialog.List().geometry().right(), dialog.findChild<QPushButton*>("OkButton")->x());
    EXPECT_EQ(dialog.Memo().parentWidget()->height(), 150);
  }
  TTemplatesForm dialog(FTemplates);
  dialog.SetPattern("d");
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.size(), QSize(500, 360));
  EXPECT_EQ(dialog.List().ColumnWidth(0), 123);
  EXPECT_EQ(dialog.Memo().parentWidget()->height(), 150);
}

}  // namespace
}  // namespace zt
