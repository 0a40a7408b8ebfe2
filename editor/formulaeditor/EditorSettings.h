#pragma once
// The editor section of the settings as the formula edit control and its highlighter take it: applied when an
// editor is made and again whenever the settings change. Main thread only.

#include <QFont>

#include "controls/settings/QtFonts.h"
#include "controls/settings/UIConfiguration.h"
#include "editor/formulaeditor/FormulaEdit.h"

namespace zt {

class TSynZentrovariumSyn;

// The control's options: automatic indentation, smart Home, smart tabs (both the tab and the backspace half), tab
// characters or blanks, the tab width and the line numbers from the section; trimmed trailing blanks, paging by
// the visible lines less one and the scroll hint always.
TFormulaEditOptions EditOptionsOf(const TEditorUIConfiguration& editor);

// Font and options to the control, the syntax attributes to the highlighter when there is one.
void ApplyEditorSettings(TEditorUIConfiguration& editor, TFormulaEdit& edit, TSynZentrovariumSyn* highlighter);

}  // namespace zt
