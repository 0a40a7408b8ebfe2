/*
 * Translates the editor section of the settings into the options, font and highlighter attributes
 * of a formula edit control. Nothing is kept here, so a changed setting reaches the control only
 * when ApplyEditorSettings runs again.
 */
#include "editor/formulaeditor/EditorSettings.h"

#include "controls/settings/QtFonts.h"
#include "editor/formulaeditor/SynZentrovariumSyn.h"

namespace zt {

TFormulaEditOptions EditOptionsOf(const TEditorUIConfiguration& editor) {
  TFormulaEditOptions options;
  options.AutoIndent = editor.AutoIndent();
  options.EnhanceHomeKey = editor.SmartHome();
  options.SmartTabs = editor.SmartTab();
  options.SmartTabDelete = editor.SmartTab();
  // Inverted: the setting asks for tab characters, the option for blanks.
  options.TabsToSpaces = !editor.TabCharacters();
  options.TabWidth = editor.TabSize();
  options.ShowLineNumbers = editor.LineNumbers();
  options.TrimTrailingSpaces = true;
  options.ScrollByOneLess = true;
  options.ShowScrollHint = true;
  return options;
}

void ApplyEditorSettings(TEditorUIConfiguration& editor, TFormulaEdit& edit, TSynZentrovariumSyn* highlighter) {
  edit.setFont(EditorFontOf(editor.Font()));
  edit.SetOptions(EditOptionsOf(editor));
  if (highlighter != nullptr) highlighter->Assign(editor.Attributes());
}

}  // namespace zt
