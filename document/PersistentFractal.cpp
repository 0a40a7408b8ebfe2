/*
 * Ties a fractal document to its undo history. Hooks on the layer list and the update manager,
 * together with the overridden update methods, call PreCreateHistoryItem before layers change, so
 * that the new step exists and the old data can go into the stream of the step before it.
 * HistoryNotification then fills the step with the parameter text. Undo and redo arrive at
 * HistoryChanged, which stores the state being left and has LoadStep rebuild the other. Streams
 * and layers are matched by index alone, so the two lists must stay in the same order.
 */
#include "document/PersistentFractal.h"

#include "document/EmbeddedParEntryWriter.h"
#include "document/FractalFile.h"
#include "engine/LayerEngine.h"
#include "engine/LayerImage.h"
#include "engine/calculation/ResumeState.h"
#include "foundation/AnsiCodePage.h"
#include "foundation/desktop/MainThreadServices.h"
#include "foundation/files/Paths.h"
#include "formula/EntryStream.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/ScopeExit.h"
#include "foundation/UpdateBracket.h"

namespace zt {
namespace {

// Writes Layer's data (resume state and image) into Stream in place of what it held.
void WriteLayerData(TLayer& layer, THistoryDataStream& stream) {
  // Emptying the stream first keeps the tail of longer, older data from surviving behind a shorter
  // write.
  stream.SetSize(0);
  stream.Seek(0, TSeekOrigin::soBeginning);
  layer.SaveDataToStream(stream);
}

// The stream lacks the layer's present data.
bool LacksPresentData(TLayer& layer, THistoryDataStream& stream) { return layer.ImageModified() || !stream.Saved(); }

// Reads Layer's data back. A stream that holds none (its content was discarded under memory pressure, or was
// never written) or data the layer refuses leaves the layer as the parameters made it.
void ReadLayerData(TLayer& layer, THistoryDataStream& stream) {
  // Just these exception types are absorbed; others end the replay and pass on to the caller of
  // the undo.
  try {
    stream.Seek(0, TSeekOrigin::soBeginning);
    layer.LoadDataFromStream(stream);
  } catch (const EHistoryError&) {
  } catch (const EReadError&) {
  } catch (const EResumeStateError&) {
  } catch (const ELayerError&) {
  } catch (const ELayerImageError&) {
  }
}

// Pops the wait cursor and ends the replay whatever happens.
class TReplayGuard {
 public:
  explicit TReplayGuard(bool& changing) : FChanging(changing) {
    PushBusyCursor();
    // While the flag is set the item hooks and HistoryNotification record nothing, so rebuilding
    // the layers during a replay does not alter the steps being replayed.
    FChanging = true;
  }
  ~TReplayGuard() {
    FChanging = false;
    PopBusyCursor();
  }
  TReplayGuard(const TReplayGuard&) = delete;
  TReplayGuard& operator=(const TReplayGuard&) = delete;

 private:
  bool& FChanging;
};

}  // namespace

TPersistentFractal::TPersistentFractal() : TFractal(TCalculationPurpose::cpNormal) {}

TPersistentFractal::~TPersistentFractal() {
  // The teardown deletes the items; their notifications must not reach a history that is being freed.
  BeginDestroy();
  FItems->OnDeleting = nullptr;
  FItems->OnInserting = nullptr;
  FItems->OnMoving = nullptr;
  UpdateManager().OnUpdatingIndexData = nullptr;
}

void TPersistentFractal::AfterConstruction() {
  TFractal::AfterConstruction();
  FHistory = std::make_unique<THistoryList>(kHistoryCapacity, true);
  FHistory->OnChange = [this] { HistoryChanged(); };
  FItems->OnDeleting = [this](TLayerList*, std::int32_t index) { ItemDeleting(index); };
  FItems->OnInserting = [this](TLayerList*, std::int32_t index) { ItemInserting(index); };
  FItems->OnMoving = [this](TLayerList*, std::int32_t curIndex, std::int32_t newIndex) {
    ItemMoving(curIndex, newIndex);
  };
  UpdateManager().OnUpdatingIndexData = [this](TObject*) { UpdatingIndexData(); };
  // This has to follow the creation of FHistory, since the notification does nothing without one.
  // With no step present it adds the first.
  HistoryNotification(TFractalHistoryMode::fhAdd, "");
  // The items made before the history have no streams yet.
  THistoryDataList& data = ActiveData();
  while (data.Count() < All().Count()) data.Insert(data.Count());
}

// ---- files ----

void TPersistentFractal::LoadFromFile(const std::string& fileName) {
  if (FHistory->Count() > 0 && !FHistoryChanging) {
    // The new step must exist before the loop, because Previous() of its streams then leads to the
    // step that undo returns to. The reader replaces the layers afterwards, so this is the last
    // chance to keep their data.
    PreCreateHistoryItem();
    THistoryDataList& data = ActiveData();
    for (std::int32_t i = 0; i < All().Count() && i < data.Count(); ++i) {
      TLayer* layer = All().GetLayer(i);
      if (layer == nullptr) continue;
      THistoryDataStream& stream = data.GetItem(i);
      if (!layer->HistoryDataSaved() && stream.Previous() != nullptr) WriteLayerData(*layer, *stream.Previous());
      stream.Disconnect();
    }
  }
  TFractalReader(*this, fileName).Execute();
  SetCaption(ExtractFileNameWithoutExt(fileName));
  // Cleared last, because a RequestUpdate during the load sets it.
  FModified = false;
}

void TPersistentFractal::SaveToFile(const std::string& fileName) {
  SaveCopyToFile(fileName);
  SetCaption(ExtractFileNameWithoutExt(fileName));
  FModified = false;
}

void TPersistentFractal::SaveCopyToFile(const std::string& fileName) { TFractalWriter(*this, fileName).Execute(); }

void TPersistentFractal::SaveFormulas(TEntryCollection& collection, TEntrySaveCompression compression) {
  TEmbeddedParEntryWriter writer(collection, compression);
  TSaveFormulasAction action(writer);
  Items().Enumerate(action);
}

// ---- the update protocol ----

void TPersistentFractal::RequestUpdate(TFractalHistoryMode mode, const std::string& description) {
  FModified = true;
  TFractal::RequestUpdate(mode, description);
}

void TPersistentFractal::AfterSaveToPar(TParWriter& parWriter, TFractalSaveOptions options) {
  TFractal::AfterSaveToPar(parWriter, options);
  if (options.Contains(TFractalSaveOption::fsSavingToFile)) FModified = false;
}

void TPersistentFractal::ResizeLayers(std::int32_t newWidth, std::int32_t newHeight) {
  // The base class replaces the images of all layers, editable or not, so their data has to be
  // stored first.
  SaveLayerData(false);
  TFractal::ResizeLayers(newWidth, newHeight);
}

// ---- the history ----

void TPersistentFractal::ResetHistory() {
  FHistory->Reset();
  // FCurHistoryItem is a plain pointer into the history, so it is renewed once the reset has
  // dropped steps.
  if (FHistory->Count() > 0) FCurHistoryItem = &FHistory->ActiveItem();
  FHistoryItemPreCreated = Updating();
  RequestUpdate(TFractalHistoryMode::fhNothing, "");
}

void TPersistentFractal::KeepElapsedAndPreview(THistoryDataList& data) {
  data.SetElapsed(Timer().Elapsed());
  UpdateManager().GeneratePreview(data.Preview());
}

void TPersistentFractal::PreCreateHistoryItem() {
  // Several hooks may ask for a step within one update, and the flag lets only the first add it.
  // HistoryNotification clears the flag when it fills the step.
  if (FHistoryItemPreCreated) return;
  // Time and preview belong to the state being left, so they are stored before Add makes another
  // step the active one.
  if (FHistory->Count() > 0) KeepElapsedAndPreview(ActiveData());
  FHistory->Add("", "");
  FHistoryItemPreCreated = true;
}

void TPersistentFractal::HistoryNotification(TFractalHistoryMode mode, const std::string& description) {
  if (!FHistory) return;
  if (!FHistoryChanging) {
    TParWriter writer;
    SaveToParEx(writer, {TFractalSaveOption::fsSaveUIState});
    // An fhUpdate rewrites the text of the active step and keeps its caption. Other modes take the
    // step created in advance, or add one now, and give it the description.
    if (FHistory->Count() > 0 && mode == TFractalHistoryMode::fhUpdate) {
      FHistory->Truncate();
    } else {
      PreCreateHistoryItem();
      FHistoryItemPreCreated = false;
      FHistory->ActiveItem().SetCaption(description);
    }
    FHistory->ActiveItem().SetText(writer.GetRawText());
    for (std::int32_t i = 0; i < All().Count(); ++i) {
      // The state just recorded has its own layer data, which no step holds yet, so the layers
      // count as unsaved again.
      if (TLayer* layer = All().GetLayer(i)) layer->SetHistoryDataSaved(false);
    }
  }
  if (FHistory->Count() > 0) FCurHistoryItem = &FHistory->ActiveItem();
}

void TPersistentFractal::SaveIntoPreviousStep(TLayer& layer, THistoryDataStream& stream) {
  if (THistoryDataStream* previous = stream.Previous(); previous != nullptr && LacksPresentData(layer, *previous))
    WriteLayerData(layer, *previous);
}

void TPersistentFractal::SaveLayerHistoryData(TFractalHistoryMode mode, TLayer& layer) {
  if (!FHistory || FHistory->Count() == 0 || FHistoryChanging) return;
  // Adding the step first makes Previous() below mean the state before this change. In other modes
  // the active step stays, and the data goes to the one before it.
  if (mode == TFractalHistoryMode::fhAdd) PreCreateHistoryItem();
  const std::int32_t index = All().IndexOf(&layer);
  THistoryDataList& data = ActiveData();
  if (index < 0 || index >= data.Count()) return;
  THistoryDataStream& stream = data.GetItem(index);
  // Once SaveLayerData has stored this layer in the same update, the flag prevents a second write,
  // which could put newer data over the old.
  if (!layer.HistoryDataSaved() && stream.Previous() != nullptr) WriteLayerData(layer, *stream.Previous());
  stream.Disconnect();
}

void TPersistentFractal::SaveLayerData(bool editableOnly) {
  if (!FHistory || FHistoryChanging) return;
  PreCreateHistoryItem();
  THistoryDataList& data = ActiveData();
  for (std::int32_t i = 0; i < All().Count() && i < data.Count(); ++i) {
    TLayer* layer = All().GetLayer(i);
    if (layer == nullptr || layer->HistoryDataSaved() || (editableOnly && !layer->Editable())) continue;
    SaveIntoPreviousStep(*layer, data.GetItem(i));
    // Set even when nothing needed writing, so the layer is not considered again until
    // HistoryNotification clears the mark.
    layer->SetHistoryDataSaved(true);
  }
}

void TPersistentFractal::UpdatingIndexData() {
  // A change that continues the current step adds none, so there is no earlier state to preserve
  // here.
  if (!ContinuesHistoryStep()) SaveLayerData(true);
}

void TPersistentFractal::ItemDeleting(std::int32_t index) {
  if (FHistoryChanging) return;
  PreCreateHistoryItem();
  THistoryDataList& data = ActiveData();
  if (index < 0 || index >= data.Count()) return;
  if (TLayer* layer = All().GetLayer(index)) {
    THistoryDataStream* previous = data.GetItem(index).Previous();
    if (previous != nullptr && LacksPresentData(*layer, *previous)) {
      // The calculation is stopped before the write so that it does not change the data while it
      // is being stored.
      layer->Stop();
      WriteLayerData(*layer, *previous);
    }
  }
  // The stream goes at the same index as the layer: deleting item 1 of three leaves streams 0 and
  // 2, matching the layers that remain.
  data.Delete(index);
}

void TPersistentFractal::ItemInserting(std::int32_t index) {
  if (FHistoryChanging) return;
  PreCreateHistoryItem();
  THistoryDataList& data = ActiveData();
  // An index equal to the count is valid and appends.
  if (index >= 0 && index <= data.Count()) data.Insert(index);
}

void TPersistentFractal::ItemMoving(std::int32_t curIndex, std::int32_t newIndex) {
  if (FHistoryChanging) return;
  PreCreateHistoryItem();
  ActiveData().Move(curIndex, newIndex);
}

void TPersistentFractal::HistoryChanged() {
  // The guard is declared first so that it is destroyed last: display updates resume, then the
  // calculation, then the bracket closes, all while FHistoryChanging is still set. Otherwise the
  // closing update would be recorded as a new step.
  TReplayGuard replay(FHistoryChanging);
  TUpdateBracket bracket(*this);
  Stop();
  TScopeExit resume([this] { Resume(); });
  // As while a file is read: the display never reads an image that is being replaced.
  UpdateManager().SuspendUpdate();
  TScopeExit resumeUpdate([this] { UpdateManager().ResumeUpdate(); });
  // The history already points at the target step, while FCurHistoryItem is still the one being
  // left. The present data goes into the latter, so that a later undo or redo can come back to it.
  if (FCurHistoryItem != nullptr) {
    THistoryDataList& data = *FCurHistoryItem->Data();
    KeepElapsedAndPreview(data);
    for (std::int32_t i = 0; i < All().Count() && i < data.Count(); ++i) {
      TLayer* layer = All().GetLayer(i);
      if (layer != nullptr && LacksPresentData(*layer, data.GetItem(i))) WriteLayerData(*layer, data.GetItem(i));
    }
  }
  FCurHistoryItem = &FHistory->ActiveItem();
  LoadStep(*FCurHistoryItem);
}

void TPersistentFractal::LoadStep(THistoryItem& step) {
  const std::unique_ptr<TEntryStream> text = TEntryStream::CreateFromContents(Utf8ToAnsi(step.Text()));
  TParReader reader(*text);
  // The parameters come first because they recreate the layers that the streams are then read
  // into, index by index.
  LoadFromParEx(reader, kFullLoadOptions, {});
  THistoryDataList& data = *step.Data();
  for (std::int32_t i = 0; i < All().Count() && i < data.Count(); ++i) {
    TLayer* layer = All().GetLayer(i);
    // A layer whose data is gone keeps the recalculation its parameters asked for.
    if (layer != nullptr) ReadLayerData(*layer, data.GetItem(i));
  }
  Timer().SetElapsed(data.Elapsed());
  // The preview still shows the state that was just replaced.
  UpdateManager().InvalidatePreview();
}

}  // namespace zt
