#pragma once
// TPersistentFractal: the document a user edits. Every processed update that enters the undo history is a step
// that holds the document's parameter text and, per item of the flat list, a data stream with the layer's
// resume state and image, so that undo and redo restore a fractal without calculating it again. Streams are
// shared with the neighbouring step until a layer's data changes; the data of the present state is written into
// the step that undo returns to only when something is about to replace it (a recalculation, a resize, a
// deletion, a file load). The document also reads and writes fractal files, knows whether it changed since it
// was loaded or saved, and embeds the formula entries its layers use into an entry collection.
//
// Create it with CreateFractal<TPersistentFractal>(): the history starts once the "Background" layer exists.
// Ownership: the document owns its history. User-interface thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "document/Fractal.h"
#include "formula/entries/EntryFiles.h"
#include "layers/History.h"

namespace zt {

class TPersistentFractal : public TFractal {
 public:
  static constexpr std::int32_t kHistoryCapacity = 250;
  // The undo text of opening a fractal file.
  static constexpr const char* kOpenFractalText = "Open Fractal";

  TPersistentFractal();
  ~TPersistentFractal() override;

  // The first undo step, with one data stream per item, and the hooks that keep the steps' data.
  void AfterConstruction() override;

  // Replaces the document by a fractal file as one undo step; Caption becomes the file's name and Modified
  // false. A failure raises EFractalFileError (or the parameter text's error) and leaves Caption and Modified.
  void LoadFromFile(const std::string& fileName);
  // SaveCopyToFile, then Caption becomes the file's name and Modified false.
  void SaveToFile(const std::string& fileName);
  // Writes a fractal file and changes nothing else.
  void SaveCopyToFile(const std::string& fileName);

  // The history keeps only the present step; inside a bracket the update in progress reuses it.
  void ResetHistory();
  // Every formula, coloring and transformation entry the layers use, with the entries they depend on, into
  // Collection, each once; entries of the standard files are left out.
  void SaveFormulas(TEntryCollection& collection, TEntrySaveCompression compression);

  // Undo and redo go through it (Undo, Redo, SetActiveIndex).
  THistoryList& History() const { return *FHistory; }
  bool Modified() const { return FModified; }
  void SetModified(bool value) { FModified = value; }

  // Marks the document modified.
  void RequestUpdate(TFractalHistoryMode mode, const std::string& description) override;

 protected:
  // Writes every layer's present data into the step undo returns to first.
  void ResizeLayers(std::int32_t newWidth, std::int32_t newHeight) override;
  void SaveLayerHistoryData(TFractalHistoryMode mode, TLayer& layer) override;
  void HistoryNotification(TFractalHistoryMode mode, const std::string& description) override;
  bool GetHistoryReplaying() override { return FHistoryChanging; }
  // A save to a file clears Modified.
  void AfterSaveToPar(TParWriter& parWriter, TFractalSaveOptions options) override;

  // Writes the present data of every layer (of the editable ones with EditableOnly) that the history does not
  // hold yet into the step undo returns to; before changes that replace many layers' data at once.
  void SaveLayerData(bool editableOnly);
  // The display is about to move the layers' pixels into a new view (the end of a zoom).
  void UpdatingIndexData();

 private:
  // Adds the step that the update in progress fills, once per update.
  void PreCreateHistoryItem();
  // Replays the history's active step after undo, redo or a jump.
  void HistoryChanged();
  void ItemDeleting(std::int32_t index);
  void ItemInserting(std::int32_t index);
  void ItemMoving(std::int32_t curIndex, std::int32_t newIndex);
  // The active step's streams.
  THistoryDataList& ActiveData() const { return *FHistory->ActiveItem().Data(); }
  // Writes the present data of Layer into the step before the active one, when that step has a stream for it
  // and it does not already hold that data.
  void SaveIntoPreviousStep(TLayer& layer, THistoryDataStream& stream);
  // The step keeps the calculation time and a thumbnail of the present state.
  void KeepElapsedAndPreview(THistoryDataList& data);
  void LoadStep(THistoryItem& step);

  THistoryItem* FCurHistoryItem = nullptr;
  std::unique_ptr<THistoryList> FHistory;
  bool FHistoryChanging = false;
  bool FHistoryItemPreCreated = false;
  bool FModified = false;
};

}  // namespace zt
