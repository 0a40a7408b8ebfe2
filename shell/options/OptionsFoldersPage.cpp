// The Folders page of the Preferences dialog: every document folder of the program and the formula search paths.
// Locations show in the portable special-folder form and are kept absolute.

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <array>

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/ListControls.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "foundation/desktop/DesktopServices.h"
#include "foundation/files/Paths.h"
#include "shell/options/OptionsPages.h"

namespace zt {
namespace {

// Indexed by list row. A folder's row number is its TFolderType value, as the casts in Fill and
// Store show, so the captions must follow the order of that enumeration. They also serve as the
// input's label and the title of the folder dialog.
constexpr std::array<const char*, TOptionsFoldersPage::kRowCount> kRowCaptions = {
    "Open files in",     "Fractal files",   "Exported images", "System folder",    "Parameter library",
    "Gradient library",  "Formula library", "Public formulas", "Help on formulas", "Image library",
    "Additional search paths"};

// The two rows that StoreError compares; being enumeration values, they index FFolders and the
// list alike.
constexpr int kFormulaRow = static_cast<int>(TFolderType::foFormula);
constexpr int kPublicRow = static_cast<int>(TFolderType::foFormulaPublic);

// At 96 DPI, inside the page and its group.
constexpr QRect kFoldersGroupRect(8, 4, 493, 334);
constexpr QRect kFolderListRect(10, 18, 473, 210);
constexpr QRect kFolderLabelRect(10, 236, 473, 16);
constexpr QRect kFolderInputRect(10, 254, 392, 21);
constexpr QRect kFolderButtonRect(408, 253, 75, 23);
constexpr QRect kRememberCheckRect(10, 280, 300, 17);
constexpr QRect kFolderNoteRect(10, 300, 473, 28);

// Lower-cases through QString so that letters outside ASCII are folded too, which a byte-wise
// conversion would miss.
std::string FoldedCase(const std::string& path) { return QString::fromStdString(path).toLower().toStdString(); }

// Gives the form shown in the list and the edit. FolderInputTaken goes the other way with
// DecodeSpecialFolderPath.
QString Portable(const std::string& path) { return QString::fromStdString(EncodeSpecialFolderPath(path)); }

}  // namespace

// Returns an empty string when the public folder lies below the formula folder, otherwise the
// message to show. Case is ignored.
QString PublicFormulaFolderError(const std::string& formulaFolder, const std::string& publicFolder) {
  // The trailing delimiter keeps a sibling with a longer name from passing as a subfolder:
  // "/lib/formulas/" is a prefix of "/lib/formulas/public/" but not of "/lib/formulasold/".
  const std::string formula = FoldedCase(IncludeTrailingPathDelimiterOrEmpty(formulaFolder));
  const std::string publicFormulas = FoldedCase(IncludeTrailingPathDelimiterOrEmpty(publicFolder));
  // The size test turns down two equal paths, which the prefix test alone would accept.
  if (publicFormulas.size() > formula.size() && publicFormulas.starts_with(formula)) return {};
  return "The Public formulas folder must be located in the main formula library";
}

// One edit serves all the rows: choosing a row loads it, and accepted text goes back to the row
// that is current at that moment.
TOptionsFoldersPage::TOptionsFoldersPage(TOptionsInputs& inputs) : TOptionsPage(inputs) {
  TAdvGroupBox* group = NewGroup("FoldersGroup", "Folders", kFoldersGroupRect);
  FFolderList = NewList(group, "FolderList", {{"Description", 150}, {"Location", 299}}, kFolderListRect);
  // Listening to the current row rather than to clicks also covers moves made with the arrow keys.
  connect(FFolderList->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { FolderListFocus(); });
  FFolderLabel = new TAdvLabel(group);
  FFolderLabel->setObjectName("FolderLabel");
  Place(FFolderLabel, kFolderLabelRect);
  FFolderInput = NewEdit(group, "FolderInput", kFolderInputRect);
  // The link to the edit is set once, while the caption and its Alt key change with the row in
  // FolderListFocus.
  FFolderLabel->SetFocusControl(FFolderInput);
  // The search paths may be empty, a folder may not.
  FInputs.Add(
      *FFolderInput, [this](const QString& text) { return FocusedRow() == kSearchPathRow || !text.isEmpty(); },
      [this] { FolderInputTaken(); });
  TAdvButton* button = NewButton(group, "FolderButton", "Browse...", kFolderButtonRect);
  button->setToolTip("Select Folder");
  connect(button, &QPushButton::clicked, this, [this] { FolderButtonClick(); });
  FRememberCheck = NewCheckBox(group, "RememberCheck", "&Remember last location", kRememberCheckRect);
  // A click is reported for the user's action but not for setChecked, so loading a row in
  // FolderListFocus does not write to FFolderRemember.
  connect(FRememberCheck, &QAbstractButton::clicked, this, [this](bool checked) {
    const int row = FocusedRow();
    if (row >= 0 && row < kRememberRowCount) FFolderRemember[static_cast<std::size_t>(row)] = checked;
  });
  FFolderNote = NewLabel(group, "FolderNote", "", nullptr, kFolderNoteRect);
  FFolderNote->setWordWrap(true);
}

// Copies the folders into FFolders, where the page edits them. The configuration is untouched
// until Store, so Cancel has nothing to undo.
void TOptionsFoldersPage::Fill(const TUIConfigManager& config) {
  const TFolderConfiguration& folders = config.Folder();
  for (int i = 0; i < kFolderTypeCount; ++i)
    FFolders[static_cast<std::size_t>(i)] = folders.Folders(static_cast<TFolderType>(i));
  FFolders[kSearchPathRow] = folders.SearchPaths();
  // The order is that of the first three rows, because the row number indexes this array.
  FFolderRemember = {folders.RememberOpenFolder(), folders.RememberFractalFolder(), folders.RememberExportFolder()};
  FFolderList->Clear();
  for (int row = 0; row < kRowCount; ++row)
    FFolderList->AddItem({kRowCaptions[static_cast<std::size_t>(row)], Portable(FFolders[static_cast<std::size_t>(row)])});
  // Loads the first row into the edit, which would otherwise not show the paths just read.
  Activated();
}

// Judges the edited copies in FFolders, not the configuration. The form asks after CommitAll, when
// the inputs have been handed in.
QString TOptionsFoldersPage::StoreError() const {
  return PublicFormulaFolderError(FFolders[kFormulaRow], FFolders[kPublicRow]);
}

// Folders are written with a trailing delimiter. The search paths go in as they are, since they
// are a list separated by semicolons and not one folder.
void TOptionsFoldersPage::Store(TUIConfigManager& config) {
  TFolderConfiguration& folders = config.Folder();
  for (int i = 0; i < kFolderTypeCount; ++i)
    folders.SetFolders(static_cast<TFolderType>(i),
                       IncludeTrailingPathDelimiterOrEmpty(FFolders[static_cast<std::size_t>(i)]));
  folders.SetSearchPaths(FFolders[kSearchPathRow]);
  folders.SetRememberOpenFolder(FFolderRemember[0]);
  folders.SetRememberFractalFolder(FFolderRemember[1]);
  folders.SetRememberExportFolder(FFolderRemember[2]);
}

void TOptionsFoldersPage::Activated() {
  // The explicit call is needed because the selection model reports no change when the first row
  // is already the current one. An empty list gives false and leaves the controls alone.
  if (SelectFirstRow(*FFolderList)) FolderListFocus();
}

// Gives -1 when no row is current, which the callers test before they index FFolders.
int TOptionsFoldersPage::FocusedRow() const {
  const int row = FFolderList->currentIndex().row();
  return row >= 0 && row < kRowCount ? row : -1;
}

void TOptionsFoldersPage::FolderListFocus() {
  const int row = FocusedRow();
  if (row < 0) return;
  // The ampersand makes the caption's first letter the Alt key, so the row "Open files in" shows
  // "Open files in:" with O underlined.
  FFolderLabel->SetCaption(QString("&%1:").arg(kRowCaptions[static_cast<std::size_t>(row)]));
  // Assign also makes this row's path the last valid text; otherwise a failed entry could be
  // reverted to the path of the row shown before.
  FInputs.Assign(*FFolderInput, Portable(FFolders[static_cast<std::size_t>(row)]));
  const bool remembered = row < kRememberRowCount;
  FRememberCheck->setEnabled(remembered);
  // Rows past the remembered ones show an empty, disabled box; testing remembered first keeps the
  // index inside the short array.
  FRememberCheck->setChecked(remembered && FFolderRemember[static_cast<std::size_t>(row)]);
  FFolderNote->SetCaption(row == kSearchPathRow
                              ? "The search paths apply to all formula types. Specify multiple paths by separating "
                                "them with semicolons (;)."
                              : "Changes to the system folder will take effect the next time you start Zentrovarium.");
}

// Runs when the edit hands in text that passed the check. The row keeps the decoded, absolute
// path, while the list cell shows the text as entered.
void TOptionsFoldersPage::FolderInputTaken() {
  const int row = FocusedRow();
  if (row < 0) return;
  FFolders[static_cast<std::size_t>(row)] = DecodeSpecialFolderPath(FFolderInput->text().toStdString());
  SetCellText(*FFolderList, row, 1, FFolderInput->text());
}

void TOptionsFoldersPage::FolderButtonClick() {
  const int row = FocusedRow();
  if (row < 0) return;
  // The row's present path goes to the dialog along with a title such as "Select Fractal files".
  SetLocation(row, DesktopServices().BrowseForFolder(static_cast<TWindowHandle>(window()->winId()),
                                                     std::string("Select ") + kRowCaptions[static_cast<std::size_t>(row)],
                                                     FFolders[static_cast<std::size_t>(row)]));
}

// Keeps the three places that hold a location in step: the stored path, the edit and the list
// cell. The stored path is taken as given, without a round trip through the portable form.
void TOptionsFoldersPage::SetLocation(int row, const std::string& value) {
  FFolders[static_cast<std::size_t>(row)] = value;
  FInputs.Assign(*FFolderInput, Portable(value));
  SetCellText(*FFolderList, row, 1, Portable(value));
}

}  // namespace zt
