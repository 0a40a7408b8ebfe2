/*
 * Checks how the editor's settings section takes effect: EditOptionsOf derives the options,
 * EditorFontOf the font, and ApplyEditorSettings brings both, with the token colours, to an editor
 * and its highlighter. The options are tested as a table, with a new section for each case so that
 * no setting carries over. Expected fonts are asked of the system at run time, since they differ
 * between machines.
 */
#include "editor/formulaeditor/EditorSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QTextBlock>
#include <QTextLayout>

#include <functional>
#include <vector>

#include "editor/formulaeditor/SynZentrovariumSyn.h"

namespace zt {
namespace {

// Set changes the section, Holds judges the options derived from it, and Name tells the failing
// case in the message.
struct TOptionCase {
  const char* Name;
  std::function<void(TEditorUIConfiguration&)> Set;
  std::function<bool(const TFormulaEditOptions&)> Holds;
};

TEST(EditorSettings, TheSectionChoosesTheOptions) {
  // The mapping is not one to one: smart tab drives both SmartTabs and SmartTabDelete, and tab
  // characters are the reverse of TabsToSpaces.
  const std::vector<TOptionCase> cases = {
      {"auto indent off", [](auto& e) { e.SetAutoIndent(false); }, [](auto& o) { return !o.AutoIndent; }},
      {"auto indent on", [](auto& e) { e.SetAutoIndent(true); }, [](auto& o) { return o.AutoIndent; }},
      {"smart home", [](auto& e) { e.SetSmartHome(true); }, [](auto& o) { return o.EnhanceHomeKey; }},
      {"plain home", [](auto& e) { e.SetSmartHome(false); }, [](auto& o) { return !o.EnhanceHomeKey; }},
      {"smart tab both halves", [](auto& e) { e.SetSmartTab(true); },
       [](auto& o) { return o.SmartTabs && o.SmartTabDelete; }},
      {"no smart tab", [](auto& e) { e.SetSmartTab(false); },
       [](auto& o) { return !o.SmartTabs && !o.SmartTabDelete; }},
      {"tab characters", [](auto& e) { e.SetTabCharacters(true); }, [](auto& o) { return !o.TabsToSpaces; }},
      {"tabs as blanks", [](auto& e) { e.SetTabCharacters(false); }, [](auto& o) { return o.TabsToSpaces; }},
      {"tab size", [](auto& e) { e.SetTabSize(5); }, [](auto& o) { return o.TabWidth == 5; }},
      {"line numbers", [](auto& e) { e.SetLineNumbers(true); }, [](auto& o) { return o.ShowLineNumbers; }},
      {"always on", [](auto& e) { e.SetLineNumbers(false); },
       [](auto& o) {
         // The last three options are expected on though the case sets nothing for them.
         return !o.ShowLineNumbers && o.TrimTrailingSpaces && o.ScrollByOneLess && o.ShowScrollHint;
       }},
  };
  for (const TOptionCase& c : cases) {
    TEditorUIConfiguration editor;
    c.Set(editor);
    EXPECT_TRUE(c.Holds(EditOptionsOf(editor))) << c.Name;
  }
}

TEST(EditorSettings, AMissingFontFamilyGivesTheSystemsFixedFontInTheSize) {
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  const QFont missing = EditorFontOf({"No Such Font Family", 13, 0});
  EXPECT_EQ(missing.family(), fixed.family());
  EXPECT_EQ(missing.pointSize(), 13);
  // Whole fonts are compared here, so with size 0 the system font's own size must come through.
  EXPECT_EQ(EditorFontOf({"", 0, 0}), fixed);

  // Takes a family that this machine really has; value(0) is empty when there is none, and the
  // check below then ends the test.
  const QString installed = QFontDatabase::families().value(0);
  ASSERT_FALSE(installed.isEmpty());
  const QFont chosen = EditorFontOf({installed.toStdString(), 15, kFontBold});
  EXPECT_EQ(chosen.family(), installed);
  EXPECT_EQ(chosen.pointSize(), 15);
  EXPECT_TRUE(chosen.bold());
}

TEST(EditorSettings, ApplyingTheSectionSetsFontOptionsAndColours) {
  TEditorUIConfiguration editor;
  editor.SetTabSize(3);
  editor.SetLineNumbers(true);
  editor.Font() = {"No Such Font Family", 12, 0};
  // The lowest byte is the red part, so 0x000000FF must come out as QColor(255, 0, 0).
  editor.Attributes().GetAttribute(TTokenKind::tkKey)->Foreground = 0x000000FF;  // red
  TFormulaEdit edit;
  // Declared after the editor, so it is destroyed while the document it works on still exists.
  TSynZentrovariumSyn highlighter(edit.document(), edit.palette());
  // The text is there before the settings, so applying them has to recolour existing lines.
  edit.setPlainText("E {\n  if x\n}\n");
  ApplyEditorSettings(editor, edit, &highlighter);
  QApplication::processEvents();
  EXPECT_EQ(edit.font().pointSize(), 12);
  EXPECT_EQ(edit.Options().TabWidth, 3);
  EXPECT_TRUE(edit.Options().ShowLineNumbers);
  EXPECT_EQ(highlighter.Format(TTokenKind::tkKey).foreground().color(), QColor(255, 0, 0));
  const QTextBlock body = edit.document()->findBlockByNumber(1);
  bool red = false;
  for (const QTextLayout::FormatRange& range : body.layout()->formats())
    red = red || (range.start == 2 && range.format.foreground().color() == QColor(255, 0, 0));
  EXPECT_TRUE(red);

  // Without a highlighter the font and options still apply, and the tab width stays 3.
  ApplyEditorSettings(editor, edit, nullptr);  // a plain text editor has no highlighter
  EXPECT_EQ(edit.Options().TabWidth, 3);
}

}  // namespace
}  // namespace zt
