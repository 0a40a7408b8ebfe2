// New Formula offscreen: the New Formula dialog answered as a user would, the skeleton appended to the editor's
// document (identifier, option, sections, comments, place below the last text), and every skeleton compiled by
// the compiler of its kind and read back by the entry reader.

#include <QComboBox>
#include <QScrollBar>
#include <QTextBlock>

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/SmallControls.h"
#include "editor/formulaeditor/FormulaEdit.h"
#include "editor/formulaeditor/FormulaSkeletons.h"
#include "editor/formulaeditor/NewFormulaForm.h"
#include "editor/tests/EditorWindowFixture.h"
#include "formula/entries/EntryFiles.h"
#include "layers/Coloring.h"
#include "layers/Formula.h"
#include "layers/Transform.h"
#include "values/Animation.h"

namespace zt {
namespace {

using test::AnswerModal;

// Drives New Formula through the window's own action, so that the dialog, the skeleton and the
// insertion into the document are exercised together. Expectations placed in a fill function run
// while the dialog is open.
class NewFormula : public test::EditorWindowFixture {
 protected:
  // Runs New Formula on Form; Fill sets up the dialog, which is then closed with OK.
  static void NewEntry(TEditForm& form, const std::function<void(TNewFormulaForm&)>& fill) {
    // trigger() returns only after the modal dialog has closed, so the answer has to be handed in
    // beforehand. The result tells whether the dialog came up at all.
    const bool shown = AnswerModal<TNewFormulaForm>([&] { form.Actions().NewEntry->trigger(); },
                                                    [&](TNewFormulaForm& dialog) {
                                                      fill(dialog);
                                                      dialog.accept();
                                                    });
    EXPECT_TRUE(shown);
  }
  static std::function<void(TNewFormulaForm&)> Titled(const char* title) {
    return [title](TNewFormulaForm& dialog) { dialog.TitleInput().setText(title); };
  }
  // split keeps empty parts: a text that ends with a line break gives an empty last element, and
  // one that starts with a break an empty first one.
  static QStringList Lines(const TEditForm& form) { return form.Edit().toPlainText().split('\n'); }
  // The small size keeps a commented skeleton taller than the view, which the scroll bar check
  // needs in order to have a range to scroll in.
  static TEditForm* Window(TFileTypeId kind) {
    TEditForm* form = NewEditorWindow(&Kind(kind));
    form->resize(500, 300);
    return form;
  }
};

TEST_F(NewFormula, TheEntryFollowsAnEmptyFirstLineWithAUniqueIdentifierAndTheSymmetry) {
  TEditForm* form = Window(TFileTypeId::fiFormula);
  NewEntry(*form, [](TNewFormulaForm& dialog) {
    dialog.TitleInput().setText("spiral wave");
    dialog.SymmetryInput().setCurrentText("XAXIS");
  });
  QStringList lines = Lines(*form);
  EXPECT_EQ(lines[0], "");
  // The blank is dropped and the word after it capitalised, while the first letter stays as typed:
  // "spiral wave" gives spiralWave. The chosen symmetry becomes the option in parentheses.
  EXPECT_EQ(lines[1], "spiralWave(XAXIS) {");
  EXPECT_TRUE(lines.contains("  title = \"spiral wave\""));

  // The same title again finds spiralWave taken and gets a 1 appended. The symmetry is left alone
  // this time, and the header has no parentheses, so the earlier choice is not carried over.
  NewEntry(*form, Titled("spiral wave"));
  lines = Lines(*form);
  const qsizetype second = lines.indexOf("spiralWave1 {");
  // indexOf gives -1 for a missing header; stopping here keeps the indexes second - 1 and second -
  // 2 valid.
  ASSERT_GT(second, 2);
  // One empty line after the first entry's closing brace.
  EXPECT_EQ(lines[second - 1], "");
  EXPECT_EQ(lines[second - 2], "}");
  EXPECT_EQ(lines.back(), "");
  // The caret at the new header, shown as the third visible line.
  EXPECT_EQ(form->CodePosition().Row, second);
  // The scroll bar counts in lines, so a value of second - 2 puts two lines above the header and
  // the header third.
  EXPECT_EQ(form->Edit().verticalScrollBar()->value(), second - 2);
  // One Undo takes the entry back.
  form->Edit().undo();
  EXPECT_FALSE(form->Edit().toPlainText().contains("spiralWave1"));

  // None of these characters can stand in an identifier, so nothing is left of the title and the
  // name falls back to Default.
  NewEntry(*form, Titled("(){}"));
  EXPECT_TRUE(Lines(*form).contains("Default {"));
}

TEST_F(NewFormula, WithoutCommentsOnlyLabelsBlankLinesTheTitleAndBracesRemain) {
  TEditForm* form = Window(TFileTypeId::fiFormula);
  NewEntry(*form, [](TNewFormulaForm& dialog) {
    dialog.TitleInput().setText("Plain");
    dialog.CommentsCheck().setChecked(false);
  });
  // Compared as a whole, so that stray blank lines show up too: each section but default and
  // switch has one line of two blanks under its label, and the text starts with the empty first
  // line.
  EXPECT_EQ(form->Edit().toPlainText().toStdString(),
            "\nPlain {\nglobal:\n  \ninit:\n  \nloop:\n  \nbailout:\n  \ndefault:\n  title = \"Plain\"\nswitch:\n}\n");
  // The dialog keeps the check boxes for the next time.
  NewEntry(*form, [](TNewFormulaForm& dialog) {
    // Read before anything is set, so it sees the state the previous dialog was closed with. The
    // title has to be entered anew.
    EXPECT_FALSE(dialog.CommentsCheck().isChecked());
    dialog.TitleInput().setText("Bare");
    dialog.GlobalCheck().setChecked(false);
  });
  const QString text = form->Edit().toPlainText();
  // The empty line that ended the document follows the new entry.
  EXPECT_TRUE(text.endsWith("}\n\nBare {\ninit:\n  \nloop:\n  \nbailout:\n  \ndefault:\n  title = \"Bare\"\nswitch:\n}\n\n"))
      << text.toStdString();
}

TEST_F(NewFormula, ColoringsCarryTheirUsageAndTransformationsTheirOwnSections) {
  TEditForm* coloring = Window(TFileTypeId::fiColoring);
  NewEntry(*coloring, [](TNewFormulaForm& dialog) {
    dialog.TitleInput().setText("Inner");
    dialog.InsideRadio().setChecked(true);
  });
  NewEntry(*coloring, [](TNewFormulaForm& dialog) {
    dialog.TitleInput().setText("Outer");
    dialog.OutsideRadio().setChecked(true);
  });
  // No usage is chosen here although the dialog before it was closed with Outside; the header
  // without an option shows that the usage starts at both each time.
  NewEntry(*coloring, Titled("Either"));
  const QStringList lines = Lines(*coloring);
  for (const char* header : {"Inner(INSIDE) {", "Outer(OUTSIDE) {", "Either {"}) EXPECT_TRUE(lines.contains(header));
  EXPECT_TRUE(lines.contains("final:"));
  // A line from the skeleton's comments, which is present only when comments are switched on.
  EXPECT_TRUE(lines.contains("; variables #color or #index. You can use the values of #z and "));

  TEditForm* transformation = Window(TFileTypeId::fiTransform);
  NewEntry(*transformation, Titled("Twist"));
  // A transformation has a transform section where the other kinds have their loop.
  EXPECT_TRUE(Lines(*transformation).contains("transform:"));
  EXPECT_FALSE(Lines(*transformation).contains("loop:"));
}

TEST_F(NewFormula, BelowTheLastTextAfterOneEmptyLineTheEmptyLinesStayAfterIt) {
  TEditForm* form = Window(TFileTypeId::fiFormula);
  // The last text is the brace in the second line; the lines after it hold blanks, a tab or
  // nothing and count as empty.
  form->Edit().setPlainText("First {\n}\n  \n\t\n\n");
  NewEntry(*form, [](TNewFormulaForm& dialog) {
    dialog.TitleInput().setText("Second");
    dialog.CommentsCheck().setChecked(false);
    dialog.GlobalCheck().setChecked(false);
  });
  // The entry goes in directly after the first closing brace, behind one new empty line. The old
  // rest of the text, "\n  \n\t\n\n", follows it unchanged, blanks and tab included.
  EXPECT_EQ(form->Edit().toPlainText().toStdString(),
            "First {\n}\n\nSecond {\ninit:\n  \nloop:\n  \nbailout:\n  \ndefault:\n  title = \"Second\"\nswitch:\n}\n"
            "\n  \n\t\n\n");
}

TEST_F(NewFormula, TheDialogFollowsTheKindAndRefusesTitlesItCannotUse) {
  struct TCase {
    TFileTypeId Kind;
    bool Symmetry;
    bool Usage;
  };
  TEditForm* parameters = nullptr;
  // The symmetry box is enabled for formulas only and the usage buttons for colorings only;
  // transformations and parameter files have neither. The parameter window is kept for the check
  // after the loop.
  for (const TCase& c : {TCase{TFileTypeId::fiFormula, true, false}, TCase{TFileTypeId::fiColoring, false, true},
                         TCase{TFileTypeId::fiTransform, false, false},
                         TCase{TFileTypeId::fiParameters, false, false}}) {
    TEditForm* form = Window(c.Kind);
    if (c.Kind == TFileTypeId::fiParameters) parameters = form;
    NewEntry(*form, [&](TNewFormulaForm& dialog) {
      EXPECT_EQ(dialog.SymmetryInput().isEnabled(), c.Symmetry);
      EXPECT_EQ(dialog.InsideRadio().isEnabled(), c.Usage);
      // Holds for all four kinds, also where the button is disabled.
      EXPECT_EQ(dialog.BothRadio().isChecked(), true);
      EXPECT_EQ(dialog.SymmetryInput().currentText(), "(No symmetry)");
      EXPECT_EQ(dialog.SymmetryInput().count(), 13);
      dialog.TitleInput().setText("Kind");
    });
  }
  // Parameter documents get the fractal formula's skeleton; plug-in libraries get none.
  EXPECT_TRUE(Lines(*parameters).contains("bailout:"));
  // A disabled action opens no dialog, so the action is checked directly instead of going through
  // NewEntry.
  TEditForm* library = Window(TFileTypeId::fiClass);
  EXPECT_FALSE(library->Actions().NewEntry->isEnabled());

  TEditForm* form = Window(TFileTypeId::fiFormula);
  // Must exist before the dialog is accepted: it answers the message boxes, which would otherwise
  // block, and records their texts in order.
  test::TModalWatcher watcher;
  NewEntry(*form, [&](TNewFormulaForm& dialog) {
    dialog.TitleInput().setText("");
    // A refused title shows a message and leaves the dialog open. An empty title is refused, and
    // so is one with a double quote, since the title is written between quotes in the skeleton.
    // The last title is accepted by the accept() in NewEntry.
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    dialog.TitleInput().setText("The \"best\"");
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    dialog.TitleInput().setText("The best");
  });
  EXPECT_EQ(watcher.Texts, (std::vector<std::string>{kEnterTitleMessage, kTitleQuoteMessage}));
  EXPECT_TRUE(Lines(*form).contains("TheBest {"));

  // Cancel changes nothing.
  const QString before = form->Edit().toPlainText();
  EXPECT_TRUE(AnswerModal<TNewFormulaForm>([&] { form->Actions().NewEntry->trigger(); },
                                           [](TNewFormulaForm& dialog) { dialog.reject(); }));
  EXPECT_EQ(form->Edit().toPlainText(), before);
}

// ---- every skeleton compiles ----

class SkeletonCompile : public test::EditorWindowFixture {
 protected:
  // The saved document's entries: exactly the one identifier with its option.
  void ExpectOnlyEntry(const std::string& file, const std::string& identifier, const std::string& option) {
    const std::unique_ptr<TEntryReader> entries = TEntryReader::CreateFromFile(file, 0);
    // ASSERT leaves only this helper, not the calling test; it guards the access to entry 0 below.
    ASSERT_EQ(entries->Count(), 1) << file;
    EXPECT_EQ(entries->GetEntryData(0).Identifier(), identifier);
    EXPECT_EQ(entries->GetEntryData(0).Option(), option);
  }
  // The colorings, the formula and the transformation all take a pointer to this container, so it
  // is a fixture member and outlives them.
  TAnimationContainer FRoot{DummyAnimationController()};
};

TEST_F(SkeletonCompile, EveryKindWithAndWithoutCommentsAndGlobalSectionCompilesWithoutErrors) {
  // Setting is written into the header as the option and expected back from the entry reader;
  // transformations have none, so theirs is empty.
  struct TKind {
    TFileTypeId Kind;
    const char* Extension;
    const char* Setting;
  };
  // Three kinds, with and without comments and with and without the global section, make 12
  // skeletons; the counter gives each its own file.
  int file = 0;
  for (const TKind& kind : {TKind{TFileTypeId::fiFormula, ".zfm", "XAXIS"}, TKind{TFileTypeId::fiColoring, ".zcl", "INSIDE"},
                            TKind{TFileTypeId::fiTransform, ".zxf", ""}})
    for (const bool comments : {true, false})
      for (const bool global : {true, false}) {
        const TNewEntrySettings settings{"My entry", kind.Setting, comments, global};
        const std::string identifier = NewEntryIdentifier(settings.Title, "");
        const std::string path =
            WriteFile("skeleton" + std::to_string(++file) + kind.Extension, FormulaSkeleton(kind.Kind, identifier, settings));
        SCOPED_TRACE(path);
        // The expected name is spelled out instead of using the identifier computed above, which
        // also pins the conversion of "My entry" to MyEntry.
        ExpectOnlyEntry(path, "MyEntry", kind.Setting);
        // The formula's constructor takes both colorings, so they have to be declared before it.
        TInsideColoring inside(&FRoot);
        TOutsideColoring outside(&FRoot);
        TFormula formula(&FRoot, inside, outside);
        TTransform transform(&FRoot);
        // The casts give the branches a common type; without them the conditional would have three
        // unrelated operand types.
        TCompiler& compiler = kind.Kind == TFileTypeId::fiFormula    ? static_cast<TCompiler&>(formula)
                              : kind.Kind == TFileTypeId::fiColoring ? static_cast<TCompiler&>(inside)
                                                                     : static_cast<TCompiler&>(transform);
        compiler.Assign(path, identifier);
        EXPECT_FALSE(compiler.ContainsErrors());
        EXPECT_EQ(compiler.Entry(), identifier);
      }
}

}  // namespace
}  // namespace zt
