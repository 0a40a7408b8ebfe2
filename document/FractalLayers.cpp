// The layer operations of the tool windows: new, duplicated, copied, pasted and deleted items, the counts and
// questions about the tree, and the document as the load listener of its tree.

#include <algorithm>

#include "document/Fractal.h"
#include "document/FractalVisitors.h"
#include "engine/LayerDataVisitors.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/desktop/MainThreadServices.h"
#include "foundation/ScopeExit.h"
#include "foundation/UpdateBracket.h"
#include "values/RecordingSuspension.h"

namespace zt {

namespace {

// Edits the document's item tree. Items are built unplaced by NewLayer or NewGroup, filled by a
// copy or from parameter text where there is one, then inserted into the active item's list, or
// the root list when nothing is active. An update bracket around each insertion or deletion lets
// listeners see it as one change. Selections, counts and bulk actions are walks over the tree with
// short-lived visitors. CanReuse and CreateItem map section labels to item kinds for pasted text
// and for the list's own loading.
constexpr const char* kLayerLabel = "layer";
constexpr const char* kGroupLabel = "group";
}  // namespace

// Returning false keeps the walk out of a selected group, so no collected pointer lies inside
// another collected item. DeleteSelected relies on this: deleting one entry cannot destroy a later
// one.
bool TLayerEnumSelectedAction::Visit(TLayerItem& item) {
  if (!item.Selected()) return true;
  FList.push_back(&item);
  return false;
}

bool TLayerSaveSelectedAction::Visit(TLayerItem& item) {
  if (!item.Selected()) return true;
  item.SaveToParEx(FParWriter, {TLayerSaveOption::lsSaveRelativePaths});
  return false;
}

// ---- new items ----

std::unique_ptr<TLayer> TCustomFractal::NewLayer() {
  auto layer = std::make_unique<TLayer>(this, FUpdateRectList.get(), *this, FCalculationPurpose);
  // Both callbacks capture the document, so a layer must not outlive it.
  layer->OnStart = [this](TObject* sender, TLayerStartFlags flags) { LayerStarted(sender, flags); };
  layer->OnStop = [this](TObject* sender) { LayerStopped(sender); };
  // The item is attached but in no list yet; until the insertion the caller's pointer owns it.
  AttachItem(*layer);
  return layer;
}

std::unique_ptr<TLayerGroup> TCustomFractal::NewGroup() {
  auto group = std::make_unique<TLayerGroup>(this, *this);
  AttachItem(*group);
  return group;
}

TLayer& TCustomFractal::AddNewLayer(const std::string& caption) {
  auto layer = NewLayer();
  // Taken before the move empties the pointer. The object itself stays where it is, so the
  // reference remains valid once the list owns it.
  TLayer& result = *layer;
  InsertNewItem(std::move(layer), caption, "New Layer");
  return result;
}

TLayerGroup& TCustomFractal::AddNewGroup(const std::string& caption) {
  auto group = NewGroup();
  TLayerGroup& result = *group;
  InsertNewItem(std::move(group), caption, "New Group");
  return result;
}

void TCustomFractal::InsertNewItem(std::unique_ptr<TLayerItem> item, const std::string& caption,
                                   const std::string& description) {
  TUpdateBracket bracket(*this, description);
  PlaceNewItem(std::move(item), caption);
}

// Expects the caller to hold an update bracket. AddDuplicateItem calls it directly because its own
// bracket also covers the copying.
void TCustomFractal::PlaceNewItem(std::unique_ptr<TLayerItem> item, const std::string& caption) {
  TLayerItem& placed = *item;
  placed.SetCaption(caption);
  // The new item takes the active item's index and pushes that item down: with the active item at
  // 2, the new one stands at 2 and the old one at 3, in the same group.
  if (FItems->Count() == 0 || FActiveItem == nullptr)
    FItems->Insert(0, std::move(item));
  else
    FActiveItem->Parent()->Insert(FActiveItem->Index(), std::move(item));
  // The absolute index counts through the whole tree, so it can be asked for only after the
  // insertion.
  SetActiveIndex(placed.AbsoluteIndex());
}

std::unique_ptr<TLayerItem> TCustomFractal::DuplicateItem(TLayerItem& source) {
  PushBusyCursor();
  TLayerStopAction stop;
  source.Enumerate(stop);
  std::unique_ptr<TLayerItem> result;
  // Runs on a normal return and on an exception alike, so a failed copy still leaves the source
  // layers resumed and the busy cursor popped.
  TScopeExit resume([&] {
    TLayerResumeAction resume;
    source.Enumerate(resume);
    PopBusyCursor();
  });
  if (source.AsLayer())
    result = NewLayer();
  else
    result = NewGroup();
  result->CopyFrom(source);
  result->SetSelected(false);
  // This walk goes over the copy, so CopyFrom must have given a group its children first.
  TLayerCopyDataAction copy(source);
  result->Enumerate(copy);
  return result;
}

TLayerItem& TCustomFractal::AddDuplicateItem(const std::string& caption) {
  TLayerItem* result = nullptr;
  // Thrown before the bracket opens, so a refused call changes nothing.
  if (FActiveItem == nullptr) throw ELayerListError("There is no active item to duplicate");
  {
    TUpdateBracket bracket(*this, "Duplicate Layer");
    std::unique_ptr<TLayerItem> item = DuplicateItem(*FActiveItem);
    result = item.get();
    item->EndUpdate();
    PlaceNewItem(std::move(item), caption);
  }
  return *result;
}

// Advances index past the inserted item, so successive calls keep the order of the sources. Only
// the first item can be shifted by the mask rule, so index - count still names the first
// insertion: a mask aimed at 3 in a list of five lands at 4, two more items leave index at 7, and
// 7 - 3 = 4.
void TCustomFractal::InsertCopiedItem(TLayerItemList& list, std::int32_t& index, std::int32_t count,
                                      std::unique_ptr<TLayerItem> item) {
  // A mask as the first item would belong to the item above the place: it goes below the item there instead.
  if (item->Mask() != TLayerMask::lmNormal && (index == 0 || count == 0)) index = std::min(index + 1, list.Count());
  TLayerItem& inserted = *item;
  list.Insert(index, std::move(item));
  inserted.EndUpdate();
  ++index;
}

void TCustomFractal::SelectInsertedItems(TLayerItemList& list, std::int32_t index, std::int32_t count) {
  // With nothing inserted, index names no new item, and the present selection stays.
  if (count <= 0) return;
  SetActiveIndex(list.GetItem(index).AbsoluteIndex());
  for (std::int32_t k = 1; k < count; ++k) list.GetItem(index + k).SetSelected(true);
}

void TCustomFractal::CopySelectedFrom(TCustomFractal& fractal) {
  // Collected before the first insertion, so copying within one document does not pick up the
  // fresh copies.
  std::vector<TLayerItem*> selected;
  TLayerEnumSelectedAction collect(selected);
  fractal.Items().Enumerate(collect);
  // Declared before the bracket and therefore destroyed after it: the bracket closes while
  // recording is still suspended.
  TRecordingSuspension recording(&AnimationController());
  TUpdateBracket bracket(*this);
  TLayerItemList& list = FActiveItem ? *FActiveItem->Parent() : *FItems;
  std::int32_t index = FActiveItem ? FActiveItem->Index() : 0;
  std::int32_t count = 0;
  for (TLayerItem* source : selected) InsertCopiedItem(list, index, count++, DuplicateItem(*source));
  SelectInsertedItems(list, index - count, count);
}

void TCustomFractal::AddLoadedItems(TParReader& parReader) {
  // The text must begin with a section label.
  if (!parReader.ReadSetting().empty() || parReader.ReadLabel().empty()) parReader.InvalidEntry();
  // Starts without suspending, so values loaded into existing items can be recorded. The
  // suspension begins with the first section that needs a new item.
  TRecordingSuspension recording(&AnimationController(), false);
  TUpdateBracket bracket(*this);
  std::int32_t selectedIndex = 0;  // where the search for the next selected item goes on
  // Stays null until an item is inserted; a paste that only changed items in place then leaves the
  // selection alone.
  TLayerItemList* list = nullptr;
  std::int32_t index = 0;
  std::int32_t count = 0;
  for (std::string label = parReader.ReadLabel(); !label.empty(); label = parReader.ReadLabel()) {
    TLayerItem* target = nullptr;
    if (parReader.Animating()) {
      // While the controller records, a paste changes the selected items in place.
      const TLayerRefList& all = All();
      while (selectedIndex < all.Count() && !all.GetItem(selectedIndex).Selected()) ++selectedIndex;
      // The candidate is used up even when its kind does not fit: a layer section that meets a
      // selected group becomes a new item, and a later search starts after that group.
      if (selectedIndex < all.Count()) {
        TLayerItem& candidate = all.GetItem(selectedIndex++);
        if (CanReuse(label, candidate)) target = &candidate;
      }
    }
    if (target) {
      target->LoadFromParEx(parReader, nullptr);
      continue;
    }
    if (!recording.Suspended()) {
      recording.Suspend();
      list = FActiveItem ? FActiveItem->Parent() : FItems.get();
      index = FActiveItem ? FActiveItem->Index() : 0;
    }
    std::unique_ptr<TLayerItem> item = CreateItem(label);
    if (!item) parReader.InvalidEntry();
    item->LoadFromParEx(parReader, nullptr);
    InsertCopiedItem(*list, index, count++, std::move(item));
  }
  if (list) SelectInsertedItems(*list, index - count, count);
}

// ---- deleting ----

void TCustomFractal::DeleteSelected() {
  const std::int32_t count = GetNumSelected();
  // At least one layer must remain, which also keeps the upper bound of the clamp below from going
  // negative.
  if (count == 0 || !CanDeleteSelected()) return;
  std::vector<TLayerItem*> selected;
  TLayerEnumSelectedAction collect(selected);
  FItems->Enumerate(collect);
  // Read before the deletions, while the item still exists.
  const std::int32_t first = selected.front()->AbsoluteIndex();
  TUpdateBracket bracket(*this, PluralText("Delete Layer|Delete %d Layers", count));
  {
    // Keeps the active item from being worked out while FActiveItem may point to a deleted item.
    ++FUpdateActiveItemSuspended;
    TScopeExit resume([this] { --FUpdateActiveItemSuspended; });
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
      TLayerItemList& list = *(*it)->Parent();
      list.Delete((*it)->Index());
      // A mask cannot stand first.
      if (list.Count() > 0) list.GetItem(0).SetMask(TLayerMask::lmNormal);
    }
  }
  FActiveItem = nullptr;  // it may be gone
  // The item that moved up becomes active, or the last one. Deleting 3 and 4 of five items gives
  // clamp(3, 0, 2) = 2; deleting only 1 keeps 1.
  FActiveIndex = std::clamp(first, 0, All().Count() - 1);
  UpdateActiveItem();
}

// False also when only groups would remain, since the query asks layers alone.
bool TCustomFractal::CanDeleteSelected() {
  return QueryLayers<TLayerQueryCanDeleteSelected>(*FItems);
}

// ---- questions ----

std::int32_t TCustomFractal::GetNumLayers() const {
  std::int32_t count = 0;
  for (std::int32_t i = 0; i < All().Count(); ++i) count += All().IsLayer(i) ? 1 : 0;
  return count;
}

// Counts selected groups too, and selected items inside them, unlike the outermost items that the
// selection visitors collect.
std::int32_t TCustomFractal::GetNumSelected() const {
  std::int32_t count = 0;
  for (std::int32_t i = 0; i < All().Count(); ++i) count += All().GetItem(i).Selected() ? 1 : 0;
  return count;
}

std::int32_t TCustomFractal::GetNumSelectedLayers() const {
  std::int32_t count = 0;
  for (std::int32_t i = 0; i < All().Count(); ++i) count += All().IsLayer(i) && All().GetItem(i).Selected() ? 1 : 0;
  return count;
}

bool TCustomFractal::HasEditableLayers() {
  return QueryLayers<TLayerQueryEditableLayers>(*FItems);
}

// ---- every layer ----

void TCustomFractal::LoadBackground() {
  TLayerLoadBackgroundAction load;
  FItems->Enumerate(load);
  RequestRedraw();
}

void TCustomFractal::ResetLocation() {
  // Collects the resets of all layers into one described change.
  TUpdateBracket bracket(*this, "Reset Location");
  TLayerResetLocationAction reset;
  FItems->Enumerate(reset);
}

// ---- ILayerLoadListener ----

bool TCustomFractal::CanReuse(const std::string& label, TLayerItem& item) {
  return (label == kLayerLabel && item.AsLayer()) || (label == kGroupLabel && item.AsGroup());
}

// Null means an unknown label, which AddLoadedItems reports as an invalid entry.
std::unique_ptr<TLayerItem> TCustomFractal::CreateItem(const std::string& label) {
  if (label == kLayerLabel) return NewLayer();
  if (label == kGroupLabel) return NewGroup();
  return nullptr;
}

}  // namespace zt
