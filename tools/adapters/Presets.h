#pragma once
// Presets: stored fractal formulas, inside and outside coloring algorithms, transformations and layers, each kind
// in one entry file of the system folder ("Layer Presets.zps", ...), whose entries are sections of parameter text
// named by the first section's "caption". The preset items of a menu are rebuilt from that file whenever its age
// changed; the modal Edit Presets dialog adds the active layer's object as a preset and deletes, renames and
// reorders presets on a copy of the file in memory, which only OK writes back (through the safe save, so that a
// failed write keeps the old file).
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "controls/widgets/SmallControls.h"
#include "formula/entries/FileStamp.h"
#include "foundation/files/FileTypes.h"

class QAction;
class QMenu;
class QPushButton;

namespace zt {

class TEditListBox;
class TEntryCollection;
class TEntryReader;
class TInteractiveParReaderBase;

// The preset file of a kind: "<caption> Presets.zps" in the system folder.
std::string PresetFileName(TFileTypeId fileType);
// A reader of the program-wide interactive kind over entry Index of the kind's preset file.
std::unique_ptr<TInteractiveParReaderBase> OpenPresetReader(TFileTypeId fileType, std::int32_t index);
// The name of a preset: the first "caption" of the entry's first section; none when the entry has none.
std::optional<std::string> PresetCaption(TEntryCollection& file, std::int32_t index);

// Brings the preset items of Menu up to date. Menu ends with: separator A, the preset items, separator B and one
// last item ("&Edit Presets..."). Each preset item's data is the index of its entry in the file, and a click calls
// OnClick with it. FileAge is the caller's memory of the file's age (one per menu). True when the items were
// rebuilt.
bool UpdatePresetMenu(QMenu& menu, TFileTypeId fileType, const std::function<void(int index)>& onClick,
                      TFileStamp& fileAge);

// The Edit Presets dialog of one kind.
class TPresetsForm : public TAdvResizableDialog {
 public:
  TPresetsForm(TFileTypeId fileType, QWidget* parent);
  ~TPresetsForm() override;

  TEditListBox& List() const { return *FList; }
  QPushButton& AddButton() const { return *FAddButton; }
  QPushButton& DeleteButton() const { return *FDeleteButton; }
  QPushButton& RenameButton() const { return *FRenameButton; }
  QPushButton& MoveUpButton() const { return *FMoveUpButton; }
  QPushButton& MoveDownButton() const { return *FMoveDownButton; }
  // The file as edited so far (identifiers and bodies).
  TEntryReader& Entries() const { return *FEntryReader; }

  void AddCurrent();
  void DeleteSelected();
  // Moves the selected preset one up or down.
  void MoveSelected(int delta);
  // Moves the preset at From to To, line and selection with it.
  void MoveEntry(int from, int to);
  // Gives the selected preset the name S (and an identifier made from it).
  void RenameSelected(const QString& s);
  // Writes the file in memory over the preset file; raises EWriteError when that fails (the file stays then).
  void Save();

 protected:
  // OK saves first; when that fails the error shows and the dialog stays.
  void done(int result) override;

 private:
  void FillList();
  void UpdateButtons();
  // Appends the entry and moves it to Index (an entry file only appends).
  void InsertEntry(int index, const std::string& text, const std::string& identifier);

  TFileTypeId FFileType;
  std::string FFileName;
  std::unique_ptr<TEntryReader> FEntryReader;
  TEditListBox* FList = nullptr;
  QPushButton* FAddButton = nullptr;
  QPushButton* FDeleteButton = nullptr;
  QPushButton* FRenameButton = nullptr;
  QPushButton* FMoveUpButton = nullptr;
  QPushButton* FMoveDownButton = nullptr;
};

// Shows the Edit Presets dialog of a kind modally.
void EditPresets(TFileTypeId fileType);

}  // namespace zt
