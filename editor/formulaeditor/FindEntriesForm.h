#pragma once
// The Find Entries dialog: searches entries by title, identifier and comments (parameter sets also by author and
// by the formulas they use), either in the text of a formula editor (feEditor, "Find Formulas") or in the entry
// files of one kind in a folder and its subfolders (feBrowser). Results list with their kind's icon and rating
// mark and sort by any column; picking one tells the owner through OnSelect.
//
// A modeless top-level window that stays on top and deletes itself when closed. The search runs inside the
// Find Now click and lets pending events run after every file and entry: Stop and Close only set flags, every
// control that would start or change a search is disabled meanwhile, and a close asked for during the search
// happens after it has returned. Main thread only.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "editor/formulaeditor/EntrySearch.h"
#include "foundation/files/FileTypes.h"

class QCheckBox;
class QComboBox;
class QIcon;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;

namespace zt {

class TAdvListView;
class TAdvStatusBar;

enum class TFindEntriesMode { feEditor, feBrowser };

class TFindEntriesForm : public QWidget {
  Q_OBJECT

 public:
  // The kinds that can be searched, in the order of the "Of type" list and of the kind icons.
  static const std::vector<TFileTypeId>& SearchableKinds();

  explicit TFindEntriesForm(TFindEntriesMode mode = TFindEntriesMode::feBrowser, QWidget* parent = nullptr);
  // Saves the column widths and the placement.
  ~TFindEntriesForm() override;

  TFindEntriesMode Mode() const { return FMode; }
  void SetMode(TFindEntriesMode mode);
  // Parameters at first; nullptr is ignored.
  const TFileType& FileType() const { return *FFileType; }
  void SetFileType(const TFileType* fileType);
  bool FileTypeFixed() const { return FFileTypeFixed; }
  void SetFileTypeFixed(bool fixed);
  // "file:Class": only classes deriving from it are found.
  void SetRestriction(std::string restriction) { FRestriction = std::move(restriction); }
  // The text searched in editor mode (UTF-8), taken as it is now.
  void SetEditorText(std::string text) { FEditorText = std::move(text); }
  // A folder: searched with its subfolders; a file: only it, by its name in its folder.
  void SetInitialPath(const std::string& path);

  // The selected result: its identifier, and in browser mode its file as shown (portable form).
  const std::string& Entry() const { return FEntry; }
  const std::string& FileName() const { return FFileName; }
  std::function<void(TFindEntriesForm& form)> OnSelect;

  bool Searching() const { return FSearching; }
  // Starts a search (Find Now); returns when it has ended.
  void FindNow();
  // Asks a running search to stop.
  void Stop() { FInterrupted = true; }

  // For the tests and the owner: the texts of the status bar's two panels, and the result list.
  QString StatusText(int panel) const;
  TAdvListView& List() const { return *FList; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct TRow;

  void BuildControls();
  void Layout();
  // A change of mode, kind or fixed state: the column widths are stored before and read for the new layout.
  void Relayout(const std::function<void()>& change);
  void EnableControls();
  void AddResult(const TFoundEntry& found);
  void FillList();
  // The row of FRows[Index] below the list's rows.
  void AppendRow(std::size_t index, const QIcon& icon);
  QIcon KindIcon() const;
  void ShowFound();
  void RowChanged(const QModelIndex& current);
  void ColumnClicked(int column);
  void Browse();
  void SaveColumnWidths();
  void LoadColumnWidths();
  std::string ColumnKey(int column) const;
  bool IsParametersLayout() const;

  TFindEntriesMode FMode;
  const TFileType* FFileType;
  bool FFileTypeFixed = false;
  std::string FRestriction;
  std::string FEditorText;
  std::string FEntry;
  std::string FFileName;
  // The kind's entry caption in lower case ("formula" in editor mode).
  std::string FTypeDescription;
  bool FSearching = false;
  bool FInterrupted = false;
  bool FClosed = false;
  int FSortColumn = -1;
  bool FSortAscending = true;
  std::vector<TRow> FRows;

  QWidget* FLocationPanel;
  QLineEdit* FLocationInput;
  QCheckBox* FSubFoldersCheck;
  QPushButton* FBrowseButton;
  QLineEdit* FFilesInput;
  QComboBox* FTypeInput;
  QWidget* FCriteriaPanel;
  QLineEdit* FTitleInput;
  QLineEdit* FCommentsInput;
  QLineEdit* FIdentifierInput;
  QLabel* FAuthorLabel;
  QLineEdit* FAuthorInput;
  QLabel* FFormulaEntryLabel;
  QLineEdit* FFormulaEntryInput;
  QLabel* FFormulaFileLabel;
  QLineEdit* FFormulaFileInput;
  QPushButton* FFindNowButton;
  QPushButton* FStopButton;
  QPushButton* FCloseButton;
  TAdvListView* FList;
  TAdvStatusBar* FStatusBar;
};

}  // namespace zt
