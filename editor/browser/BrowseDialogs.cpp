/*
 * Runs the browser window as a modal dialog that picks an entry to open or settles where one is
 * saved. The entry points build a TBrowseForm, show it and copy its results out after mrOk. Inside
 * the window the OK buttons, a double click and the popup's Open share ListDblClick, which either
 * moves to another folder or hands over to ModalOpenSave. Saving passes through ValidateSave,
 * which fills in the file name, title, entry and save flags; writing the entry is left to the
 * caller. The last file of a kind is kept through the UI configuration manager.
 */
#include "editor/browser/BrowseDialogs.h"

#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <algorithm>
#include <vector>

#include "controls/MessageDialogs.h"
#include "controls/settings/UIConfigManager.h"
#include "editor/browser/BrowseForm.h"
#include "editor/browser/BrowseViews.h"
#include "editor/browser/ItemList.h"
#include "editor/files/FileNames.h"
#include "formula/entries/EntryNames.h"
#include "formula/entries/FileManager.h"
#include "foundation/files/Paths.h"
#include "platform/AsciiCase.h"

namespace zt {
namespace {

// Counted in bytes, not characters: in UTF-8 an umlaut takes two, so 130 of them make 260 and are
// too long.
constexpr std::size_t kMaxNameBytes = 255;

const TFileType& ParameterKind() { return FileTypeList().FileTypes(TFileTypeId::fiParameters); }
const TFileType& GradientKind() { return FileTypeList().FileTypes(TFileTypeId::fiGradient); }

// Empty while there is no configuration manager; SetLastFileName then drops the name as well.
std::string LastFileName(const TFileType& kind) {
  return UIConfigManager() != nullptr ? UIConfigManager()->Browser().GetLastFileName(kind) : std::string();
}

void SetLastFileName(const TFileType& kind, const std::string& fileName) {
  if (UIConfigManager() != nullptr) UIConfigManager()->Browser().SetLastFileName(kind, fileName);
}

// One character is kept, so "/" stays the root while "/a/b//" becomes "/a/b".
std::string WithoutTrailingDelimiters(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

void Warn(const std::string& message, QWidget& focus) {
  AdvMessageDlg(message, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
  focus.setFocus();
}

// Whether a file could be made or written at Path, learnt without touching the disk: its folder exists and may be
// written, the name is short enough and holds no NUL, and what stands there already is a readable file.
bool CanSaveAt(const std::filesystem::path& path, bool& exists) {
  const std::string name = path.filename().string();
  const std::string folder = path.parent_path().string();
  if (name.empty() || name.size() > kMaxNameBytes || name.find('\0') != std::string::npos ||
      path.string().find('\0') != std::string::npos)
    return false;
  std::error_code error;
  // Making a file in a folder takes both write and search permission on it. Exists is set only
  // past this point, so the caller has to start it as false.
  if (!std::filesystem::is_directory(folder, error) || access(folder.c_str(), W_OK | X_OK) != 0) return false;
  const auto status = std::filesystem::status(path, error);
  exists = std::filesystem::exists(status);
  // A folder or device of that name is refused. An existing file must be readable too, because
  // ValidateSave goes through its entries.
  return !exists || (std::filesystem::is_regular_file(status) && access(path.c_str(), R_OK | W_OK) == 0);
}

}  // namespace

// ---- the modal window ----

std::unique_ptr<TBrowseForm> TBrowseForm::CreateOpenDialog(const std::string& location, const TFileType* visibleFiles,
                                                           const std::string& restriction,
                                                           std::shared_ptr<const IPreviewContext> previewContext) {
  auto form =
      std::make_unique<TBrowseForm>(TBrowseModalStyle::bmOpen, visibleFiles, location, std::move(previewContext));
  // Given before FormCreated, so that the restriction is in place when that runs.
  form->SetRestriction(restriction);
  form->FormCreated();
  return form;
}

std::unique_ptr<TBrowseForm> TBrowseForm::CreateSaveDialog(const std::string& location,
                                                           const TFileType* visibleFiles) {
  auto form = std::make_unique<TBrowseForm>(TBrowseModalStyle::bmSave, visibleFiles, location);
  form->FormCreated();
  return form;
}

void TBrowseForm::ConnectDialogCommands() {
  for (QPushButton* button : {FOpenOkButton, FSaveOkButton})
    connect(button, &QPushButton::clicked, this, [this] { ListDblClick(); });
  for (QAbstractItemView* view : std::initializer_list<QAbstractItemView*>{FThumbnailView, FReportView})
    connect(view, &QAbstractItemView::doubleClicked, this, [this] { ListDblClick(); });
  connect(FPopup.Open, &QAction::triggered, this, [this] { ListDblClick(); });
  for (QLineEdit* input : {FTitleInput, FFileNameInput})
    connect(input, &QLineEdit::textChanged, this, [this] { FileInputChange(); });
  // Called once by hand, as the inputs were connected only now: it gives the button its first
  // caption and takes FTitle from the input.
  FileInputChange();
}

void TBrowseForm::SetTitle(const std::string& value) {
  if (value == FTitle) return;
  // Stored before the input changes: setText fires textChanged, and FileInputChange then reads the
  // same text back into FTitle.
  FTitle = value;
  FTitleInput->setText(QString::fromStdString(value));
}

void TBrowseForm::SetReplaceCaption(const std::string& value) {
  FReplaceCaption = value;
  UpdateCaption();
}

// FTitle takes the raw text here; ValidateSave strips it later. The caption is only a hint: a
// click runs ListDblClick whether the button says Save or Open.
void TBrowseForm::FileInputChange() {
  FTitle = FTitleInput->text().toStdString();
  const bool save = !FTitleInput->text().isEmpty() && !FFileNameInput->text().isEmpty();
  FSaveOkButton->setText(save ? "Save" : "Open");
}

void TBrowseForm::ListDblClick() {
  const QModelIndex focused = FThumbnailView->selectionModel()->currentIndex();
  // -1 stands for no usable row: nothing is focused, or the index lies beyond the present items.
  const int row = focused.isValid() && focused.row() < FListItems->Count() ? focused.row() : -1;
  // A focused drive or folder row navigates in modal and modeless windows alike, so ModalOpenSave
  // sees a row of at least 0 only for the other list styles.
  if (row >= 0 && (FListStyle == TBrowseListStyle::lsComputer || FListStyle == TBrowseListStyle::lsFolder)) {
    const TVirtualListItem& item = FListItems->Items(row);
    GoToLocation(FListStyle == TBrowseListStyle::lsComputer ? item.Data()
                                                             : JoinPath(ListFolder(), item.Caption().toStdString()));
    return;
  }
  if (FModal == TBrowseModalStyle::bmModeless) {
    OpenEntries();
  } else {
    ModalOpenSave(row);
  }
}

// Closes the window with mrOk, moves it to a folder or leaves it open. With a focused entry the
// list decides; without one only a save window goes on, using the typed name, and an open window
// does nothing.
void TBrowseForm::ModalOpenSave(int row) {
  if (row >= 0 && !FListFileName.empty()) {
    if (FModal == TBrowseModalStyle::bmOpen) {
      FFileName = FListFileName;
      // A fractal file or a palette is itself what is chosen.
      FEntry = ListReadOnly() ? std::string() : FListItems->Items(row).SubItems().value(0).toStdString();
      SetModalResult(mrOk);
    } else if (ValidateSave()) {
      SetModalResult(mrOk);
    }
    return;
  }
  if (FModal != TBrowseModalStyle::bmSave) return;
  const std::string typed = WithoutTrailingDelimiters(DecodeSpecialFolderPath(FFileNameInput->text().toStdString()));
  std::error_code error;
  // A typed folder is a place to go, not a file to save. With "/a" shown, typing "b/" goes to
  // "/a/b" if that is a folder; typing "/a" itself would lead nowhere, so it brings the warning.
  // Empty input falls through to ValidateSave, which reports it.
  if (!typed.empty() && std::filesystem::is_directory(SaveTarget(typed), error)) {
    const std::string folder = SaveTarget(typed);
    if (SameFileName(folder, SaveFolder())) {
      Warn("Please click a file first, or type a file name.", *FFileNameInput);
    } else {
      GoToLocation(folder);
    }
    return;
  }
  if (ValidateSave()) SetModalResult(mrOk);
}

// The folder relative names start from: that of the listed file, or the listed folder itself.
// Other list styles have none and give an empty string.
std::string TBrowseForm::SaveFolder() const {
  if (!FListFileName.empty()) return std::filesystem::path(FListFileName).parent_path().string();
  return FListStyle == TBrowseListStyle::lsFolder ? ListFolder() : std::string();
}

// Empty when a relative name has no folder to start from; ValidateSave treats that as an invalid
// name.
std::string TBrowseForm::SaveTarget(const std::string& name) const {
  if (!IsRelativeFolderPath(name)) return name;
  const std::string folder = SaveFolder();
  return folder.empty() ? std::string() : JoinPath(folder, name);
}

// Checks in turn the gradient parts, the file name, the title and a clash with existing entries.
// The first failure returns false and leaves the window open; FFileName and FTitle may have
// changed by then, while FEntry and the last file change only on success.
bool TBrowseForm::ValidateSave() {
  const bool gradient = FVisibleFiles != nullptr && FVisibleFiles->Id() == TFileTypeId::fiGradient;
  if (gradient && !SaveColor() && !SaveOpacity()) {
    Warn("It is not possible to save no color and no opacity information.\r"
         "Please enable at least one of the Save Color and Save Opacity check boxes.",
         *FSaveColorCheck);
    return false;
  }
  const TFileType& kind = FVisibleFiles != nullptr ? *FVisibleFiles : ParameterKind();
  const std::string typed = DecodeSpecialFolderPath(FFileNameInput->text().toStdString());
  std::filesystem::path target = SaveTarget(typed);
  bool exists = false;
  bool valid = !typed.empty() && !target.empty();
  if (valid) {
    // Whatever extension was typed gives way to that of the kind, and a missing one is added, so
    // the checks below see the final name.
    target.replace_extension(kind.Extension().Text());
    valid = CanSaveAt(target, exists);
  }
  FFileName = target.string();
  if (!valid) {
    Warn("The file name '" + (target.empty() ? typed : FFileName) + "' is invalid.\rPlease enter a valid file name.",
         *FFileNameInput);
    return false;
  }
  if (FTitleInput->text().isEmpty()) {
    Warn("Please enter a title first.", *FTitleInput);
    return false;
  }
  FTitle.clear();
  // Double quotes and braces are left out of the title, so the comparison with existing titles and
  // the identifier both use the stripped text.
  for (char c : FTitleInput->text().toStdString())
    if (c != '"' && c != '{' && c != '}') FTitle += c;
  const std::string candidate = MakeEntryIdentifier(FTitle);
  FSaveFormulas = !gradient && SaveFormulas();
  FSaveColor = SaveColor();
  FSaveOpacity = SaveOpacity();
  // Set last: the question below gives the focus back to the list, which makes its focused entry current.
  std::string saved = candidate;
  if (exists) {
    // The lock object lives to the end of this block, so it spans the overwrite question and the
    // search for a free identifier.
    TLockedEntryFile locked(FileManager().LoadEntryFile(FFileName, TEntryFileMode::efOpenExisting));
    TEntryFile& file = locked.File();
    // The entries of the title go when the caller writes the new one: the identifier avoids only those that stay.
    std::vector<std::string> staying;
    bool titled = false;
    for (std::int32_t i = 0; i < file.Count(); ++i) {
      TEntryData& entry = file.GetEntryData(i);
      if (SameTextAscii(entry.Title(), FTitle))
        titled = true;
      else
        staying.push_back(entry.Identifier());
    }
    // Yes carries the caption Overwrite; any other answer returns to the window with nothing
    // replaced.
    if (titled &&
        AdvMessageDlgEx("The entry '" + FTitle + "' already exists in '" + FFileName +
                            "'.\rDo you want to overwrite it?",
                        TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbCancel},
                        {"Overwrite"}) != mrYes)
      return false;
    const auto taken = [&staying](const std::string& identifier) {
      return std::any_of(staying.begin(), staying.end(),
                         [&identifier](const std::string& other) { return SameTextAscii(other, identifier); });
    };
    // Numbers are added to the candidate, not to the previous try: with "Sky" and "Sky1" staying,
    // the result is "Sky2". If only the entry being overwritten is called "Sky", that identifier
    // is used again.
    for (int n = 1; taken(saved); ++n) saved = candidate + std::to_string(n);
  }
  FEntry = saved;
  SetLastFileName(kind, FFileName);
  return true;
}

// ---- the entry points ----

bool BrowseForEntry(const TFileType& kind, std::string& fileName, std::string& entry, const std::string& restriction,
                    bool replace, std::shared_ptr<const IPreviewContext> previewContext) {
  // Noted before the last file is filled in, because it decides two things later: whether Entry is
  // selected, and whether the choice becomes the last file.
  const bool wasEmpty = fileName.empty();
  if (wasEmpty) fileName = LastFileName(kind);
  const std::unique_ptr<TBrowseForm> dialog =
      TBrowseForm::CreateOpenDialog(fileName, &kind, restriction, std::move(previewContext));
  // Entry belongs to the file the caller named; it says nothing about the last file used instead.
  if (!wasEmpty) dialog->SetEntry(entry);
  if (replace) {
    const bool plugIn = IsClassFileType(kind.Id());
    dialog->SetReplaceCaption("Select replacement for " +
                              DescribeEntry(fileName, entry, plugIn ? TEntryKind::ekClass : TEntryKind::ekEntry, plugIn));
  }
  // On cancel the results stay as they are, except that an empty FileName has already become the
  // last file.
  if (dialog->ShowModal() != mrOk) return false;
  fileName = dialog->FileName();
  entry = dialog->Entry();
  if (wasEmpty) SetLastFileName(kind, fileName);
  return true;
}

namespace {

// Runs the save dialog of Kind; true when it closed with OK.
std::unique_ptr<TBrowseForm> RunSaveDialog(const TFileType& kind, const std::string& fileName,
                                           const std::string& entry, const std::string& title) {
  std::unique_ptr<TBrowseForm> dialog = TBrowseForm::CreateSaveDialog(fileName, &kind);
  dialog->SetEntry(entry);
  dialog->SetTitle(title);
  // A null pointer tells the callers of a cancel, so they need no separate result.
  if (dialog->ShowModal() != mrOk) dialog.reset();
  return dialog;
}

}  // namespace

// The chosen file is not recorded here: ValidateSave did that before the dialog could close with
// mrOk.
bool BrowseSaveParameters(std::string& fileName, std::string& entry, std::string& title, bool& saveFormulas) {
  if (fileName.empty()) fileName = LastFileName(ParameterKind());
  const std::unique_ptr<TBrowseForm> dialog = RunSaveDialog(ParameterKind(), fileName, entry, title);
  if (!dialog) return false;
  fileName = dialog->FileName();
  entry = dialog->Entry();
  title = dialog->Title();
  saveFormulas = dialog->SavedFormulas();
  return true;
}

bool BrowseSaveGradient(std::string& fileName, std::string& entry, std::string& title, bool& saveColor,
                        bool& saveOpacity) {
  // Unlike for parameters, an empty FileName is passed on as it is, without the last gradient file
  // in its place.
  const std::unique_ptr<TBrowseForm> dialog = RunSaveDialog(GradientKind(), fileName, entry, title);
  if (!dialog) return false;
  fileName = dialog->FileName();
  entry = dialog->Entry();
  title = dialog->Title();
  saveColor = dialog->SavedColor();
  saveOpacity = dialog->SavedOpacity();
  return true;
}

}  // namespace zt
