#pragma once
// The Missing Formula dialog: parameter text names a formula, coloring, transformation or plug-in entry that
// cannot be found. The dialog says which, searches the formula search paths (subfolders first) for files of the
// same kind that hold an entry of that name, and lets the user choose: use a listed file, look for it with the
// browser, download it from the public formula library, or try again. The reader carries the choice out; the
// dialog only decides. The choice made with OK is remembered ("Action") and preselected the next time.
//
// The search starts by a queued call once the dialog shows and runs on the user-interface thread, letting
// pending events run after every file: closing the dialog meanwhile only ends the search, which returns before
// the dialog's modal loop does, so whoever releases the dialog after exec() never releases it under the search.
//
// Made, shown modally and released once per missing entry. Main thread only.

#include <string>

#include "controls/settings/FormPlacement.h"
#include "controls/widgets/SmallControls.h"
#include "formula/entries/EntryFiles.h"
#include "foundation/settings/SettingSerializer.h"

namespace zt {

class TAdvLabel;
class TAdvListView;
class TAdvRadioButton;
class TFileType;

enum class TMissingFormulaAction { mfUseSelected, mfBrowse, mfDownload, mfTryAgain, mfCancel };

inline constexpr char kSelectFileMessage[] =
    "Please select a file from the list, or choose another option\nif there are no files in the list.";

// The name after the last "/" or "\" (parameter text may come from another system).
std::string NameWithoutFolder(const std::string& fileName);
// Whether a name from parameter text may be fetched from the formula library: one file name (no folder, no "..")
// with the extension of a formula, coloring, transformation or plug-in file.
bool IsDownloadableFormulaFile(const std::string& fileName);

class TMissingFormulaForm : public TAdvResizableDialog, public ISerialize, public IFormBorderStyle {
 public:
  // The dialog's client size at 96 DPI, also its minimum.
  static constexpr int kClientWidth = 420;
  static constexpr int kClientHeight = 370;

  // FileName and Entry as the reader asked for them.
  TMissingFormulaForm(QWidget* owner, std::string fileName, std::string entry);
  // Saves placement, column widths and the remembered action.
  ~TMissingFormulaForm() override;

  // Read after the dialog closed: the choice, and with mfUseSelected the chosen file (a full path).
  TMissingFormulaAction Action() const { return FAction; }
  const std::string& FileName() const { return FFileName; }
  const std::string& Entry() const { return FEntry; }
  // The kind of the missing file's extension; nullptr for none (then nothing is searched).
  const TFileType* FileType() const { return FFileType; }
  bool Searching() const { return FSearching; }

  TAdvLabel& MessageLabel() const { return *FMessageLabel; }
  TAdvLabel& StatusLabel() const { return *FStatusLabel; }
  TAdvListView& List() const { return *FList; }
  TAdvRadioButton& UseSelectedRadio() const { return *FUseSelectedRadio; }
  TAdvRadioButton& BrowseRadio() const { return *FBrowseRadio; }
  TAdvRadioButton& DownloadRadio() const { return *FDownloadRadio; }
  TAdvRadioButton& TryAgainRadio() const { return *FTryAgainRadio; }

  // "FormulaWidth", "FileWidth" and "Action".
  void Serialize(TStructuredSerializer& serializer) override;
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }

  // OK decides the action (and stays open while "Use" has no row to use); every other way out is Cancel.
  void done(int result) override;
  TFormBorderStyle BorderStyle() const override { return TFormBorderStyle::bsSizeable; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void UsePlugInTexts();
  void CheckRemembered();
  void Search();
  // Folder and, before its own files, its subfolders; false once the dialog was closed.
  bool SearchFolder(const std::string& folder);
  void SearchFile(const std::string& fileName);

  TMissingFormulaAction FAction = TMissingFormulaAction::mfCancel;
  std::string FEntry;
  TEntryKind FEntryKind = TEntryKind::ekEntry;
  std::string FFileName;
  const TFileType* FFileType = nullptr;
  TMissingFormulaAction FPersistentAction = TMissingFormulaAction::mfUseSelected;
  bool FSearchPosted = false;
  bool FSearching = false;
  bool FClosed = false;

  TAdvLabel* FMessageLabel;
  TAdvListView* FList;
  TAdvLabel* FStatusLabel;
  TAdvLabel* FQuestionLabel;
  TAdvRadioButton* FUseSelectedRadio;
  TAdvRadioButton* FBrowseRadio;
  TAdvRadioButton* FDownloadRadio;
  TAdvRadioButton* FTryAgainRadio;
  TAdvButton* FOkButton;
  TAdvButton* FCancelButton;
};

}  // namespace zt
