/*
 * Fills the editor's Insert menu from a table and puts template texts into the formula at the
 * caret. AddCodeInsertItems builds the menu from kCodeInserts and gives each item a click handler;
 * CompleteTemplate finds a template by the word before the caret and selects that word. Both end
 * in InsertTemplateText, which replaces the selection, indents the later lines and places the
 * caret. The texts share one notation: a carriage return breaks the line, a single bar marks the
 * caret and a double bar stands for a bar.
 */
#include "editor/formulaeditor/CodeInserts.h"

#include <QTextBlock>
#include <QTextCursor>
#include <string>

#include "controls/EditorTemplates.h"
#include "controls/MessageDialogs.h"
#include "editor/formulaeditor/FormulaEdit.h"
#include "editor/formulaeditor/TemplatesForm.h"
#include "platform/AsciiCase.h"
#include "shell/MenuModel.h"

namespace zt {
namespace {

// A caption of just this text makes a separator instead of an item; the row's text and hint are
// then unused.
constexpr char kSeparator[] = "-";
// Menu paths for the table: a slash separates the levels, and the ampersand marks the shortcut
// letter. Submenu compares captions with the ampersand included, so rows of one submenu must spell
// it identically.
constexpr char kSymbols[] = "&Predefined symbol";
constexpr char kTypes[] = "&Variable type";
constexpr char kArithmeticOperators[] = "&Operator/&Arithmetic";
constexpr char kBooleanOperators[] = "&Operator/&Boolean";
constexpr char kOperators[] = "&Operator";
constexpr char kArithmeticFunctions[] = "&Function/&Arithmetic";
constexpr char kTrigonometricFunctions[] = "&Function/&Trigonometric";
constexpr char kConversionFunctions[] = "&Function/&Conversion";
constexpr char kFunctions[] = "&Function";
constexpr char kLabels[] = "&Label";

// Each row gives submenu path, caption, text and hint. The text "if |\r  \rendif" makes three
// lines with the caret after "if ", and "||||" makes the two bars of the OR operator. In captions
// a doubled ampersand shows as one, so "&&&&" reads as "&&".
constexpr TCodeInsertItem kCodeInserts[] = {
    {"", "&IF Statement", "if |\r  \rendif", "Inserts an IF statement."},
    {"", "&ELSEIF Clause", "elseif |\r", "Inserts an ELSEIF clause."},
    {"", "E&LSE Clause", "else\r  |", "Inserts an ELSE clause."},
    {"", "&WHILE Loop", "while |\r  \rendwhile", "Inserts a WHILE loop."},
    {"", "&REPEAT Loop", "repeat\r  \runtil |", "Inserts a REPEAT loop."},
    {"", kSeparator, "", ""},
    {kSymbols, "pixel", "#pixel", "Inserts the predefined symbol #pixel."},
    {kSymbols, "random", "#random", "Inserts the predefined symbol #random."},
    {kSymbols, kSeparator, "", ""},
    {kSymbols, "maxiter", "#maxiter", "Inserts the predefined symbol #maxiter."},
    {kSymbols, "numiter", "#numiter", "Inserts the predefined symbol #numiter."},
    {kSymbols, "index", "#index", "Inserts the predefined symbol #index."},
    {kSymbols, "z", "#z", "Inserts the predefined symbol #z."},
    {kSymbols, kSeparator, "", ""},
    {kSymbols, "screenmax", "#screenmax", "Inserts the predefined symbol #screenmax."},
    {kSymbols, "width", "#width", "Inserts the predefined symbol #width."},
    {kSymbols, "height", "#height", "Inserts the predefined symbol #height."},
    {kSymbols, "screenpixel", "#screenpixel", "Inserts the predefined symbol #screenpixel."},
    {kSymbols, "x", "#x", "Inserts the predefined symbol #x."},
    {kSymbols, "y", "#y", "Inserts the predefined symbol #y."},
    {kSymbols, "center", "#center", "Inserts the predefined symbol #center."},
    {kSymbols, "magn", "#magn", "Inserts the predefined symbol #magn."},
    {kSymbols, "angle", "#angle", "Inserts the predefined symbol #angle."},
    {kSymbols, kSeparator, "", ""},
    {kSymbols, "randomrange", "#randomrange", "Inserts the predefined symbol #randomrange."},
    {kTypes, "complex", "complex", "Inserts the type complex."},
    {kTypes, "float", "float", "Inserts the type float."},
    {kTypes, "int", "int", "Inserts the type int."},
    {kTypes, "bool", "bool", "Inserts the type bool."},
    {kTypes, kSeparator, "", ""},
    {kTypes, "complex array", "complex |[]", "Inserts a complex array declaration."},
    {kTypes, "float array", "float |[]", "Inserts a float array declaration."},
    {kTypes, "int array", "int |[]", "Inserts an int array declaration."},
    {kTypes, "bool array", "bool |[]", "Inserts a bool array declaration."},
    {kArithmeticOperators, "&Add ( + )", "+", "Inserts the addition operator (+)."},
    {kArithmeticOperators, "&Subtract ( - )", "-", "Inserts the subtraction operator (-)."},
    {kArithmeticOperators, "&Multiply ( * )", "*", "Inserts the multiplication operator (*)."},
    {kArithmeticOperators, "&Divide ( / )", "/", "Inserts the division operator (/)."},
    {kArithmeticOperators, "&Power ( ^ )", "^", "Inserts the power operator (^)."},
    {kArithmeticOperators, "&Modulus (%)", "%", "Inserts the modulus operator (%)."},
    {kArithmeticOperators, kSeparator, "", ""},
    {kArithmeticOperators, "&Negation ( - )", "-", "Inserts the negation operator (-)."},
    {kBooleanOperators, "&Equal ( == )", "==", "Inserts the equality operator (==)."},
    {kBooleanOperators, "&Not equal ( != )", "!=", "Inserts the inequality operator (!=)."},
    {kBooleanOperators, "&Less than ( < )", "<", "Inserts the less-than operator (<)."},
    {kBooleanOperators, "Le&ss than or equal ( <= )", "<=", "Inserts the less-than-or-equal operator (<=)."},
    {kBooleanOperators, "&More than ( > )", ">", "Inserts the greater-than operator (>)."},
    {kBooleanOperators, "Mo&re than or equal ( >= )", ">=", "Inserts the greater-than-or-equal operator (>=)."},
    {kBooleanOperators, kSeparator, "", ""},
    {kBooleanOperators, "&And ( &&&& )", "&&", "Inserts the logical AND operator (&&)."},
    {kBooleanOperators, "&Or ( || )", "||||", "Or|Inserts the logical OR operator (||)."},
    {kBooleanOperators, "No&t ( ! )", "!", "Inserts the logical NOT operator (!)."},
    {kOperators, kSeparator, "", ""},
    {kOperators, "A&ssignment (=)", "=", "Inserts the assignment operator (=)."},
    {kOperators, "&Modulus squared ( |...| )", "|||||", "Modulus squared|Inserts the modulus squared operator (|...|)."},
    {kOperators, "&Parentheses ( (...) )", "(|)", "Inserts a pair of parentheses."},
    {kArithmeticFunctions, "sqr", "sqr(|)", "Inserts the sqr function."},
    {kArithmeticFunctions, "sqrt", "sqrt(|)", "Inserts the sqrt function."},
    {kArithmeticFunctions, "log", "log(|)", "Inserts the log function."},
    {kArithmeticFunctions, "exp", "exp(|)", "Inserts the exp function."},
    {kArithmeticFunctions, "abs", "abs(|)", "Inserts the abs function."},
    {kArithmeticFunctions, "cabs", "cabs(|)", "Inserts the cabs function."},
    {kTrigonometricFunctions, "sin", "sin(|)", "Inserts the sin function."},
    {kTrigonometricFunctions, "asin", "asin(|)", "Inserts the asin function."},
    {kTrigonometricFunctions, "sinh", "sinh(|)", "Inserts the sinh function."},
    {kTrigonometricFunctions, "asinh", "asinh(|)", "Inserts the asinh function."},
    {kTrigonometricFunctions, kSeparator, "", ""},
    {kTrigonometricFunctions, "cos", "cos(|)", "Inserts the cos function."},
    {kTrigonometricFunctions, "acos", "acos(|)", "Inserts the acos function."},
    {kTrigonometricFunctions, "cosh", "cosh(|)", "Inserts the cosh function."},
    {kTrigonometricFunctions, "acosh", "acosh(|)", "Inserts the acosh function."},
    {kTrigonometricFunctions, kSeparator, "", ""},
    {kTrigonometricFunctions, "tan", "tan(|)", "Inserts the tan function."},
    {kTrigonometricFunctions, "atan", "atan(|)", "Inserts the atan function."},
    {kTrigonometricFunctions, "tanh", "tanh(|)", "Inserts the tanh function."},
    {kTrigonometricFunctions, "atanh", "atanh(|)", "Inserts the atanh function."},
    {kTrigonometricFunctions, kSeparator, "", ""},
    {kTrigonometricFunctions, "cotan", "cotan(|)", "Inserts the cotan function."},
    {kTrigonometricFunctions, "cotanh", "cotanh(|)", "Inserts the cotanh function."},
    {kTrigonometricFunctions, kSeparator, "", ""},
    {kTrigonometricFunctions, "atan2", "atan2(|)", "Inserts the atan2 function."},
    {kConversionFunctions, "real", "real(|)", "Inserts the real function."},
    {kConversionFunctions, "imag", "imag(|)", "Inserts the imag function."},
    {kConversionFunctions, kSeparator, "", ""},
    {kConversionFunctions, "round", "round(|)", "Inserts the round function."},
    {kConversionFunctions, "trunc", "trunc(|)", "Inserts the trunc function."},
    {kConversionFunctions, "floor", "floor(|)", "Inserts the floor function."},
    {kConversionFunctions, "ceil", "ceil(|)", "Inserts the ceil function."},
    {kFunctions, kSeparator, "", ""},
    {kFunctions, "conj", "conj(|)", "Inserts the conj function."},
    {kFunctions, "flip", "flip(|)", "Inserts the flip function."},
    {kFunctions, kSeparator, "", ""},
    {kFunctions, "print", "print(|)", "Inserts the print function."},
    {kFunctions, "random", "random(|)", "Inserts the random function."},
    {kLabels, "bailout", "bailout:\r  |", "Inserts the bailout: section label."},
    {kLabels, "default", "default:\r  |", "Inserts the default: section label."},
    {kLabels, "global", "global:\r  |", "Inserts the global: section label."},
    {kLabels, "final", "final:\r  |", "Inserts the final: section label."},
    {kLabels, "init", "init:\r  |", "Inserts the init: section label."},
    {kLabels, "loop", "loop:\r  |", "Inserts the loop: section label."},
    {kLabels, "switch", "switch:\r  |", "Inserts the switch: section label."},
    {kLabels, "transform", "transform:\r  |", "Inserts the transform: section label."},
};

// The submenu of Path below Menu, made at the end of Menu when it is not there yet (a submenu path names its
// parents first, so the table's order is the menu's order).
TMenuItem& Submenu(TMenuItem& menu, const std::string& path) {
  // An empty path means the menu itself, as for the statement rows at the top of the table.
  if (path.empty()) return menu;
  const std::size_t slash = path.find('/');
  // Without a slash substr takes the whole path. For "&Operator/&Arithmetic" this call finds or
  // makes "&Operator", and the recursion does the same for "&Arithmetic" below it.
  const std::string caption = path.substr(0, slash);
  TMenuItem* child = nullptr;
  for (const auto& item : menu.Items)
    if (item->Caption == caption) child = item.get();
  // New submenus go to the end, so the first row that names one fixes its place.
  if (child == nullptr) child = &menu.Add(caption);
  return slash == std::string::npos ? *child : Submenu(*child, path.substr(slash + 1));
}

// Only ASCII letters and digits count; an underscore, an accented letter or any punctuation ends
// the word.
bool IsWordCharacter(QChar c) {
  const char16_t code = c.unicode();
  return (code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z') || (code >= u'0' && code <= u'9');
}

}  // namespace

std::span<const TCodeInsertItem> CodeInsertItems() { return kCodeInserts; }

void AddCodeInsertItems(TMenuItem& insertMenu, TFormulaEdit& edit) {
  insertMenu.AddSeparator();
  for (const TCodeInsertItem& row : kCodeInserts) {
    TMenuItem& menu = Submenu(insertMenu, row.Menu);
    // The submenu is resolved first, so the separator lands in the submenu its row names.
    if (std::string(row.Caption) == kSeparator) {
      menu.AddSeparator();
      continue;
    }
    TMenuItem& item = menu.Add(row.Caption);
    item.Hint = row.Hint;
    const QString text = QString::fromUtf8(row.Text);
    // The text is captured by value but the editor by reference, so edit must outlive the menu
    // items that can still be clicked.
    item.OnClick = [&edit, text] { InsertTemplateText(edit, text); };
  }
}

// Any selection is replaced. On a line indented by two blanks, "else\r  |" becomes "else", a line
// break and four blanks, two from the line and two from the template, with the caret behind them
// at offset 9.
void InsertTemplateText(TFormulaEdit& edit, const QString& text) {
  QTextCursor cursor = edit.textCursor();
  // The indent comes from the line where the selection starts, because that is where the first
  // inserted line will stand.
  const QTextBlock line = edit.document()->findBlock(cursor.selectionStart());
  QString indent;
  for (const QChar c : line.text()) {
    if (c != ' ' && c != '\t') break;
    indent += c;
  }
  // The text as the editor takes it: lines joined by its own line break, each later line indented, bars resolved.
  QString inserted;
  // Stays -1 when the text has no single bar; the caret then remains behind the inserted text.
  qsizetype caret = -1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == '\r') {
      inserted += '\n';
      inserted += indent;
    } else if (c == '|') {
      // Bars are read in pairs from the left, and a pair inserts one bar. A single bar inserts
      // nothing and records the length so far; with several, the last one counts.
      if (i + 1 < text.size() && text[i + 1] == '|')
        inserted += text[++i];
      else
        caret = inserted.size();
    } else {
      inserted += c;
    }
  }
  const int start = cursor.selectionStart();
  // Replacing the selection and inserting the text form one edit block, so a single Undo takes
  // back both.
  cursor.beginEditBlock();
  cursor.insertText(inserted);
  cursor.endEditBlock();
  // caret counts characters of the inserted text, indents included, and each line break fills one
  // document position, so adding start gives the place in the document.
  if (caret >= 0) cursor.setPosition(start + static_cast<int>(caret));
  edit.setTextCursor(cursor);
}

// Looks only within the caret's line and only to the left; the result is empty when the caret
// follows a blank or stands at the line's beginning.
QString TemplateWordBeforeCaret(const TFormulaEdit& edit) {
  const QTextCursor cursor = edit.textCursor();
  const QString line = cursor.block().text();
  // In "a = wh" with the caret at the end, end is 6 and start walks back to 4, which gives "wh".
  const int end = cursor.positionInBlock();
  int start = end;
  while (start > 0 && IsWordCharacter(line[start - 1])) --start;
  return line.mid(start, end - start);
}

QString NoMatchingTemplatesMessage(const QString& word) {
  return "There are no templates matching the pattern '" + word + "'.\r" +
         "Click Options on the Options menu to define patterns and templates.";
}

// An exact pattern is inserted at once. Otherwise the dialog opens only if at least one pattern
// begins with the word; if none does, a warning is shown and the text stays as it was.
void CompleteTemplate(QWidget& owner, TFormulaEdit& edit, const TEditorTemplateList& templates) {
  const QString word = TemplateWordBeforeCaret(edit);
  const std::string pattern = word.toStdString();
  std::string templateText = templates.LookUp(pattern);
  if (templateText.empty()) {
    bool begun = false;
    // An empty word would begin every pattern, so the loop leaves it out and it leads to the
    // warning instead of the dialog.
    for (int i = 0; i < templates.Count() && !word.isEmpty(); ++i)
      begun = begun || StartsWithTextAscii(templates.Templates(i).Pattern(), pattern);
    if (!begun) {
      AdvMessageDlg(NoMatchingTemplatesMessage(word).toStdString(), TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
      return;
    }
    TTemplatesForm dialog(templates, &owner);
    dialog.SetPattern(pattern);
    if (dialog.exec() != QDialog::Accepted) return;
    templateText = dialog.Template();
  }
  // The word that ends at the caret goes, and not the text before a selection: the selection is dropped first.
  QTextCursor cursor = edit.textCursor();
  const int caret = cursor.position();
  // With the caret at 20 and "wh" before it, the anchor goes to 18 and the next call selects 18 to
  // 20. Setting a position without KeepAnchor is what drops the old selection.
  cursor.setPosition(caret - static_cast<int>(word.size()));
  cursor.setPosition(caret, QTextCursor::KeepAnchor);
  // InsertTemplateText starts from the editor's own cursor, so the selected word must be set
  // there; the template then replaces it in one step.
  edit.setTextCursor(cursor);
  InsertTemplateText(edit, QString::fromStdString(templateText));
}

}  // namespace zt
