// The Editor page of the Preferences dialog: the formula editor's font, tabs and typing options, and the code
// templates (a working copy, edited row by row and stored in its order).

#include <QItemSelectionModel>
#include <QKeyEvent>

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/ListControls.h"
#include "controls/settings/QtFonts.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "shell/options/OptionsPages.h"

namespace zt {
namespace {

// The page edits the formula editor's options in plain controls and its code templates in
// FTemplates. List row i always stands for template i, so adding and deleting change both.
// ShowTemplate loads the focused template into the detail inputs, whose handlers write each change
// back to FTemplates and the list. The configuration is touched only by Store, which hands over
// the whole working copy.
constexpr std::int32_t kMinTabSize = 1;
constexpr std::int32_t kMaxTabSize = 16;
// Because of this delay a typed pattern can still be pending when something else happens, which is
// why AddTemplate and DeleteTemplate commit it first.
constexpr int kPatternDelay = 100;
// Must not be empty: the check of the pattern input rejects an empty text while a row is focused.
constexpr const char* kNewPattern = "(pattern)";

// At 96 DPI, inside the page and its groups.
constexpr QRect kTabsGroupRect(8, 4, 242, 70);
constexpr QRect kOptionsEditorPageFontGroupRect(258, 4, 243, 70);
constexpr QRect kOptionsGroupRect(8, 78, 493, 62);
constexpr QRect kTemplatesGroupRect(8, 144, 493, 194);
constexpr QRect kTemplateListRect(10, 18, 240, 140);
constexpr QRect kDetailLabelColumn(260, 0, 72, 0);
constexpr int kOptionsEditorPageRowHeight = 17;
constexpr int kOptionsEditorPageFieldHeight = 21;

// Template texts separate their lines by a carriage return alone; the memo shows one line each.
QString CodeText(const std::string& templateText) { return QString::fromStdString(templateText).replace('\r', '\n'); }
// The inverse of CodeText: the memo's "a\nb" is stored as "a\rb". Both have to change together, or
// templates would change merely by being shown.
std::string TemplateText(const QString& codeText) { return QString(codeText).replace('\n', '\r').toStdString(); }

}  // namespace

// Builds the four groups. Handlers of the detail inputs ask for the focused row when they run, so
// they need no rewiring when rows come and go.
TOptionsEditorPage::TOptionsEditorPage(TOptionsInputs& inputs) : TOptionsPage(inputs) {
  TAdvGroupBox* tabs = NewGroup("TabsGroup", "Tabs", kTabsGroupRect);
  FTabCharactersCheck =
      NewCheckBox(tabs, "TabCharactersCheck", "&Use Tab characters", QRect(10, 18, 220, kOptionsEditorPageRowHeight));
  FTabSizeInput =
      NewLabelledEdit(tabs, "TabSizeInput", "Tab &size:", QRect(10, 0, 80, 0), QRect(94, 40, 40, kOptionsEditorPageFieldHeight));
  FInputs.Add(*FTabSizeInput,
              [](const QString& text) { return IntegerInRange(text, kMinTabSize, kMaxTabSize).has_value(); });

  TAdvGroupBox* font = NewGroup("EditorFontGroup", "Font", kOptionsEditorPageFontGroupRect);
  // The callback uses FCodeInput, which is created further down, so it must not run before the
  // constructor has got there. OnFontChosen is optional and is tested before the call.
  FFontSample = NewFontSample(font, "EditorSample", "&Font:", QRect(10, 0, 40, 0), QRect(52, 18, 100, 22), [this] {
    FCodeInput->setFont(EditorFontOf(FFontSample->Font()));
    if (OnFontChosen) OnFontChosen(FFontSample->Font());
  });

  TAdvGroupBox* options = NewGroup("EditorOptionsGroup", "Options", kOptionsGroupRect);
  FAutoIndentCheck = NewCheckBox(options, "AutoIndentCheck", "&Auto indent", QRect(10, 18, 230, kOptionsEditorPageRowHeight));
  FSmartTabCheck = NewCheckBox(options, "SmartTabCheck", "Smart &Tab key", QRect(250, 18, 230, kOptionsEditorPageRowHeight));
  FSmartHomeCheck = NewCheckBox(options, "SmartHomeCheck", "Smart &Home key", QRect(10, 38, 230, kOptionsEditorPageRowHeight));
  FLineNumbersCheck =
      NewCheckBox(options, "LineNumbersCheck", "Display line &numbers", QRect(250, 38, 230, kOptionsEditorPageRowHeight));

  TAdvGroupBox* templates = NewGroup("TemplatesGroup", "Templates", kTemplatesGroupRect);
  FTemplateList = NewList(templates, "TemplateList", {{"Pattern", 80}, {"Description", 140}}, kTemplateListRect);
  // During a deletion the list and FTemplates differ in length for a moment, so the signal is
  // ignored and DeleteTemplate shows the row afterwards.
  connect(FTemplateList->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    if (!FDeleting) ShowTemplate();
  });
  TAdvButton* add = NewButton(templates, "AddTemplateButton", "Add", QRect(10, 164, 75, 23));
  add->setToolTip("Add Template (Ctrl+A)");
  connect(add, &QPushButton::clicked, this, [this] { AddTemplate(); });
  FDeleteButton = NewButton(templates, "DeleteTemplateButton", "Delete", QRect(91, 164, 75, 23));
  FDeleteButton->setToolTip("Delete Template (Ctrl+D)");
  connect(FDeleteButton, &QPushButton::clicked, this, [this] { DeleteTemplate(); });
  FPatternInput =
      NewLabelledEdit(templates, "PatternInput", "&Pattern:", kDetailLabelColumn, QRect(334, 18, 149, kOptionsEditorPageFieldHeight));
  FPatternInput->SetDelay(kPatternDelay);
  // Without a focused row the input is empty and disabled, and nothing is taken over.
  FInputs.Add(
      *FPatternInput, [this](const QString& text) { return !text.isEmpty() || FocusedRow() < 0; },
      [this] {
        // The row is the one focused when the text is taken over, not when it was typed; moving
        // the focus with a pattern still pending would give it to the wrong template.
        const int row = FocusedRow();
        if (row < 0) return;
        FTemplates.Templates(row).SetPattern(FPatternInput->text().toStdString());
        SetCellText(*FTemplateList, row, 0, FPatternInput->text());
      });
  FDescriptionInput = NewLabelledEdit(templates, "DescriptionInput", "&Description:", kDetailLabelColumn,
                                      QRect(334, 44, 149, kOptionsEditorPageFieldHeight));
  // Has no delay set, so AddTemplate and DeleteTemplate need no commit for it.
  connect(FDescriptionInput, &QLineEdit::textChanged, this, [this](const QString& text) {
    const int row = FocusedRow();
    if (row < 0) return;
    FTemplates.Templates(row).SetDescription(text.toStdString());
    SetCellText(*FTemplateList, row, 1, text);
  });
  FCodeInput = new TAdvMemo(templates);
  FCodeInput->setObjectName("CodeInput");
  FCodeInput->setTabChangesFocus(true);
  // Without wrapping, each line in the memo is one line of the template.
  FCodeInput->setLineWrapMode(QPlainTextEdit::NoWrap);
  Place(FCodeInput, QRect(260, 88, 223, 98));
  NewLabel(templates, "CodeLabel", "&Code:", FCodeInput, QRect(260, 70, 72, 16));
  // Setting the memo by program emits this signal too, so ShowTemplate also writes the focused
  // template's code back.
  connect(FCodeInput, &QPlainTextEdit::textChanged, this, [this] {
    if (const int row = FocusedRow(); row >= 0)
      FTemplates.Templates(row).SetTemplate(TemplateText(FCodeInput->toPlainText()));
  });
}

// Replaces all edits made on the page with the configured values. Templates are copied and sorted
// before the list is filled, so that rows and templates get the same order.
void TOptionsEditorPage::Fill(const TUIConfigManager& config) {
  TEditorUIConfiguration& editor = config.Editor();
  FFontSample->SetFont(editor.Font());
  FTabCharactersCheck->setChecked(editor.TabCharacters());
  FInputs.Assign(*FTabSizeInput, QString::number(editor.TabSize()));
  FAutoIndentCheck->setChecked(editor.AutoIndent());
  FSmartTabCheck->setChecked(editor.SmartTab());
  FSmartHomeCheck->setChecked(editor.SmartHome());
  FLineNumbersCheck->setChecked(editor.LineNumbers());
  FTemplates.Assign(editor.Templates());
  // Sorts the working copy only; the configuration gets this order with Store.
  FTemplates.Sort();
  FTemplateList->Clear();
  for (int i = 0; i < FTemplates.Count(); ++i) {
    const TEditorTemplate& item = FTemplates.Templates(i);
    FTemplateList->AddItem({QString::fromStdString(item.Pattern()), QString::fromStdString(item.Description())});
  }
  FCodeInput->setFont(EditorFontOf(editor.Font()));
  SelectFirstRow(*FTemplateList);
  // Called even for an empty list, where no row becomes current and the detail inputs must be
  // emptied and disabled.
  ShowTemplate();
}

// Expects a valid tab size, whose parse result is dereferenced untested. Templates go over in list
// order, with added ones at the end.
void TOptionsEditorPage::Store(TUIConfigManager& config) {
  TEditorUIConfiguration& editor = config.Editor();
  editor.Font() = FFontSample->Font();
  editor.SetTabCharacters(FTabCharactersCheck->isChecked());
  editor.SetTabSize(*IntegerInRange(FTabSizeInput->text(), kMinTabSize, kMaxTabSize));
  editor.SetAutoIndent(FAutoIndentCheck->isChecked());
  editor.SetSmartTab(FSmartTabCheck->isChecked());
  editor.SetSmartHome(FSmartHomeCheck->isChecked());
  editor.SetLineNumbers(FLineNumbersCheck->isChecked());
  editor.Templates().Assign(FTemplates);
}

// Returns true when the key was used here, false to leave it to the caller.
bool TOptionsEditorPage::ShortCut(const QKeyEvent& key) {
  constexpr Qt::KeyboardModifiers kModifiers =
      Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  // Control must be the only one of these four modifiers, so Ctrl+Shift+A is not taken. Others,
  // such as the keypad's, are ignored.
  if ((key.modifiers() & kModifiers) != Qt::ControlModifier) return false;
  if (key.key() == Qt::Key_A) {
    AddTemplate();
    return true;
  }
  if (key.key() == Qt::Key_D) {
    DeleteTemplate();
    // Counts as handled even if no row is focused and nothing was deleted.
    return true;
  }
  return false;
}

// The upper bound comes from FTemplates, not the list, so a result other than -1 can be used as an
// index there.
int TOptionsEditorPage::FocusedRow() const {
  const int row = FTemplateList->currentIndex().row();
  return row >= 0 && row < FTemplates.Count() ? row : -1;
}

// Loads the focused template into the detail inputs; without one it empties and disables them. The
// change handlers then see row -1 and store nothing.
void TOptionsEditorPage::ShowTemplate() {
  const int row = FocusedRow();
  const bool focused = row >= 0;
  for (QWidget* control : std::initializer_list<QWidget*>{FDeleteButton, FPatternInput, FDescriptionInput, FCodeInput})
    control->setEnabled(focused);
  // Points into FTemplates, so it is used only for the copies below, before any input changes.
  const TEditorTemplate* item = focused ? &FTemplates.Templates(row) : nullptr;
  // Copies first: each change of an input writes the focused template.
  const std::string pattern = item != nullptr ? item->Pattern() : std::string();
  const std::string description = item != nullptr ? item->Description() : std::string();
  const std::string code = item != nullptr ? item->Template() : std::string();
  FInputs.Assign(*FPatternInput, QString::fromStdString(pattern));
  FDescriptionInput->AssignText(QString::fromStdString(description));
  FCodeInput->setPlainText(CodeText(code));
}

void TOptionsEditorPage::AddTemplate() {
  // A pattern typed just before belongs to the row focused so far.
  FPatternInput->CommitPendingInput();
  // Template and row are both appended, which keeps their numbers equal. The new one stays last
  // until the next Fill sorts again.
  FTemplates.Add(kNewPattern, "", "");
  FTemplateList->AddItem({kNewPattern, QString()});
  const QModelIndex added = FTemplateList->model()->index(FTemplates.Count() - 1, 0);
  FTemplateList->selectionModel()->setCurrentIndex(added,
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  FTemplateList->scrollTo(added);
  ShowTemplate();
  // With the whole placeholder selected, the first key typed replaces it.
  FPatternInput->setFocus();
  FPatternInput->selectAll();
}

// Removes the template first and its row second, then shows whatever row has the focus. Without a
// focused row it does nothing beyond the commit.
void TOptionsEditorPage::DeleteTemplate() {
  FPatternInput->CommitPendingInput();
  const int row = FocusedRow();
  if (row < 0) return;
  FTemplates.Delete(row);
  // Removing the current row moves the focus while the old rows still count. Deleting row 0 of 3
  // makes row 1 current, but that template is already number 0 in FTemplates, so showing it now
  // would load the wrong one.
  FDeleting = true;
  FTemplateList->model()->removeRow(row);
  FDeleting = false;
  // The focus moved to a neighbour, if there is one.
  const QModelIndex current = FTemplateList->currentIndex();
  // Sets the selection to match the current row. After the last template is gone there is no valid
  // index and nothing to select.
  if (current.isValid())
    FTemplateList->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Makes up for the call held back by FDeleting, now that list and FTemplates agree again.
  ShowTemplate();
}

}  // namespace zt
