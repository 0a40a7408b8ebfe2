#pragma once
// Typing less in the formula editor: template texts inserted at the caret (the Insert menu's pieces of the formula
// language, the user's code templates), and Complete Template, which turns the abbreviation before the caret into
// its template.
//
// Template text: a carriage return alone separates lines, and every line after the first takes the indent of the
// line the text goes into; one vertical bar marks where the caret goes (the last one wins), two bars stand for one.
//
// Main thread only.

#include <QString>
#include <span>

class QWidget;

namespace zt {

class TEditorTemplateList;
class TFormulaEdit;
struct TMenuItem;

// One item of the Insert menu. Menu is the submenu path below the Insert menu ("&Operator/&Arithmetic"; empty for
// the menu itself); a Caption "-" is a separator. A hint whose text holds a bar has a short part before one.
struct TCodeInsertItem {
  const char* Menu;
  const char* Caption;
  const char* Text;
  const char* Hint;
};

// The Insert menu's code inserts in menu order.
std::span<const TCodeInsertItem> CodeInsertItems();

// Appends the code inserts to the Insert menu (after a separator); each item inserts its text into Edit.
void AddCodeInsertItems(TMenuItem& insertMenu, TFormulaEdit& edit);

// Replaces Edit's selection by the template text as one edit block (one Undo takes it back) and puts the caret
// where the text marks it, else after the inserted text.
void InsertTemplateText(TFormulaEdit& edit, const QString& text);

// The run of ASCII letters and digits that ends at the caret on the caret's line.
QString TemplateWordBeforeCaret(const TFormulaEdit& edit);

// Complete Template: the word before the caret becomes the template of that pattern in Templates, or one picked
// in the Matching Templates dialog (owned by Owner) when the word only begins some patterns; otherwise a warning
// says that no template matches. The word and a selection are replaced in one edit block.
void CompleteTemplate(QWidget& owner, TFormulaEdit& edit, const TEditorTemplateList& templates);

// "There are no templates matching the pattern '<word>'." with the hint where templates are defined.
QString NoMatchingTemplatesMessage(const QString& word);

}  // namespace zt
