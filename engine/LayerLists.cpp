/*
 * Keeps two views of the layers in step: the tree of item lists and the root's flat list
 * FAllItems. Insert, Delete and Move first announce the affected items one by one; Notify hands
 * each announcement up the parent lists to TLayerList, which changes the flat list and renumbers
 * it. Only then is the tree changed, and lnStructureChanged makes the root number the tree afresh
 * and call OnChange once no bracket is open. Absolute places are worked out before the first
 * announcement, because announcements shift them. Masks follow their item directly in a list, and
 * the mask queries rest on that.
 */
#include "engine/LayerLists.h"

#include <algorithm>

#include "engine/LayerGroup.h"
#include "formula/parameters/ParReader.h"
#include "foundation/ScopeExit.h"
#include "foundation/UpdateBracket.h"

namespace zt {

namespace {

constexpr const char* kAddLayer = "Add Layer";
constexpr const char* kRemoveLayer = "Remove Layer";
constexpr const char* kMoveLayer = "Move Layer";

// Announces an item and everything inside it at consecutive absolute indices from NewAbsoluteIndex.
class TLayerInsertNotification final : public ILayerEnumerator {
 public:
  TLayerInsertNotification(TLayerItemList& list, std::int32_t newAbsoluteIndex)
      : FList(list), FNewAbsoluteIndex(newAbsoluteIndex) {}
  bool Visit(TLayerItem& item) override {
    FList.Notify(TLayerListNotification::lnItemInserted, &item, FNewAbsoluteIndex++, {});
    return true;
  }

 private:
  TLayerItemList& FList;
  std::int32_t FNewAbsoluteIndex;
};

class TLayerDeleteNotification final : public ILayerEnumerator {
 public:
  explicit TLayerDeleteNotification(TLayerItemList& list) : FList(list) {}
  bool Visit(TLayerItem& item) override {
    // No index is needed: the root goes by the item's absolute index, which is renumbered after
    // each removal and so is right for the next item of the walk.
    FList.Notify(TLayerListNotification::lnItemDeleted, &item, -1, {});
    return true;
  }

 private:
  TLayerItemList& FList;
};

// Moves an item and everything inside it to consecutive places from NewAbsoluteIndex: an item that came from
// above the place leaves a gap there, so the place advances only for items from below.
class TLayerMoveNotification final : public ILayerEnumerator {
 public:
  TLayerMoveNotification(TLayerItemList& list, std::int32_t newAbsoluteIndex)
      : FList(list), FNewAbsoluteIndex(newAbsoluteIndex) {}
  bool Visit(TLayerItem& item) override {
    // Read before Notify, which renumbers the items. Moving a group at 3 with its layer at 4 up to
    // 1 puts the group at 1 and the layer at 2. Moving a group at 1 with its layer at 2 down to 4
    // sends both to 4 in turn, the second pushing the first back to 3.
    const std::int32_t old = item.AbsoluteIndex();
    FList.Notify(TLayerListNotification::lnItemMoved, &item, FNewAbsoluteIndex, {});
    if (old >= FNewAbsoluteIndex) ++FNewAbsoluteIndex;
    return true;
  }

 private:
  TLayerItemList& FList;
  std::int32_t FNewAbsoluteIndex;
};

// The flat list follows the tree; a place outside it means the two went apart.
void CheckFlatIndex(std::int32_t index, std::size_t count) {
  if (index < 0 || static_cast<std::size_t>(index) >= count) throw ELayerListError("Layer tree out of step");
}

}  // namespace

// ---- TLayerItemRefList ----

std::int32_t TLayerItemRefList::IndexOf(const TLayerItem* item) const {
  const auto it = std::find(FList.begin(), FList.end(), item);
  return it == FList.end() ? -1 : static_cast<std::int32_t>(it - FList.begin());
}

std::int32_t TLayerItemRefList::GetNextMaskLayer(std::int32_t index) const {
  return index + 1 < Count() && IsMask(index + 1) ? index + 1 : -1;
}

std::int32_t TLayerItemRefList::GetMaskCount(std::int32_t index) const {
  if (IsMask(index)) return 0;
  std::int32_t count = 0;
  while (GetNextMaskLayer(index + count) >= 0) ++count;
  return count;
}

std::int32_t TLayerItemRefList::GetMaskParent(std::int32_t index) const {
  while (index > 0 && IsMask(index)) --index;
  return index;
}

std::int32_t TLayerItemRefList::GetNextNormalItem(std::int32_t index) const {
  for (std::int32_t i = index + 1; i < Count(); ++i)
    if (!IsMask(i)) return i;
  return -1;
}

std::int32_t TLayerItemRefList::GetNormalItem(std::int32_t normalIndex) const {
  std::int32_t index = 0;
  // Stops at -1 when the list runs out; going on from there would start again at index 0. A
  // normalIndex of 0 or less answers 0, even for an empty list.
  for (std::int32_t i = 0; i < normalIndex && index >= 0; ++i) index = GetNextNormalItem(index);
  return index;
}

std::int32_t TLayerItemRefList::GetNormalItemCount() const {
  if (Count() == 0) return 0;
  std::int32_t count = 1;
  for (std::int32_t index = GetNextNormalItem(0); index >= 0; index = GetNextNormalItem(index)) ++count;
  return count;
}

bool TLayerItemRefList::HasActiveMask(std::int32_t index) const {
  for (std::int32_t mask = GetNextMaskLayer(index); mask >= 0; mask = GetNextMaskLayer(mask))
    if (GetItem(mask).Transparent()) return true;
  return false;
}

// Takes the first such mask after the item; maskIndex is left untouched when there is none.
bool TLayerItemRefList::HasMaskOnlyMask(std::int32_t index, std::int32_t& maskIndex) const {
  for (std::int32_t mask = GetNextMaskLayer(index); mask >= 0; mask = GetNextMaskLayer(mask)) {
    if (GetItem(mask).Mask() == TLayerMask::lmMaskOnly) {
      maskIndex = mask;
      return true;
    }
  }
  return false;
}

// ---- TLayerItemList ----

TLayerItemList::TLayerItemList(TAnimationContainer* owner) : TLayerItemRefList(FItems), FOwner(owner) {}

TLayerItemList::~TLayerItemList() {
  // Last first, so that no item outlives one below it in the animation tree's bookkeeping.
  while (!FItems.empty()) {
    std::unique_ptr<TLayerItem> item(FItems.back());
    FItems.pop_back();
  }
}

std::int32_t TLayerItemList::Add(std::unique_ptr<TLayerItem> item) {
  const std::int32_t index = Count();
  Insert(index, std::move(item));
  return index;
}

template <class TChange>
void TLayerItemList::StructureChange(const std::string& description, TChange change) {
  // Set up before the change but sent after it, as the scope is left, even if the change throws,
  // so the root numbers what the tree then holds.
  TScopeExit notify([&] { Notify(TLayerListNotification::lnStructureChanged, nullptr, -1, description); });
  change();
}

void TLayerItemList::Insert(std::int32_t Index, std::unique_ptr<TLayerItem> Item) {
  if (Index < 0 || Index > Count()) throw std::out_of_range("Layer item index out of range");
  // Must be asked before the item goes in: it is the flat place of the item now at Index, or the
  // place behind the list's last content.
  TLayerInsertNotification notification(*this, GetAbsoluteIndex(Index));
  Item->Enumerate(notification);
  StructureChange(kAddLayer, [&] { InsertItem(Index, Item.release()); });
}

void TLayerItemList::InsertItem(std::int32_t index, TLayerItem* item) {
  item->SetParent(this);
  item->SetOwner(FOwner);
  FItems.insert(FItems.begin() + index, item);
}

void TLayerItemList::Delete(std::int32_t index) {
  TLayerItem& item = GetItem(index);
  TLayerDeleteNotification notification(*this);
  item.Enumerate(notification);
  StructureChange(kRemoveLayer, [&] {
    // Destroys the item after the erase and before lnStructureChanged, so OnChange handlers meet a
    // tree without it.
    std::unique_ptr<TLayerItem> owned(&item);
    FItems.erase(FItems.begin() + index);
  });
}

void TLayerItemList::Clear() {
  TUpdateBracket bracket(*this);
  while (Count() > 0) Delete(0);
}

void TLayerItemList::Move(std::int32_t curIndex, std::int32_t newIndex) { Move(curIndex, *this, newIndex); }

// Announcements go through this list only, so NewItems must belong to the same root.
void TLayerItemList::Move(std::int32_t CurIndex, TLayerItemList& NewItems, std::int32_t NewIndex) {
  if (&NewItems == this && CurIndex == NewIndex) return;
  TLayerItem& item = GetItem(CurIndex);
  // NewIndex is the item's index after the move. Within one list the item frees its own place, so
  // the last index is Count() - 1; another list can also take it at its end.
  const std::int32_t lastIndex = &NewItems == this ? Count() - 1 : NewItems.Count();
  if (NewIndex < 0 || NewIndex > lastIndex) throw std::out_of_range("Layer item index out of range");
  if (TLayerGroup* group = item.AsGroup(); group != nullptr && group->Items().Contains(NewItems))
    throw ELayerListError("A group cannot move into itself");

  std::int32_t newAbsoluteIndex;
  if (&NewItems == this && CurIndex < NewIndex) {
    // Goes behind everything inside the item at NewIndex. For A at 0, a group at 1 with a layer at
    // 2 and B at 3, moving A to index 1 gives 3 - 1 = 2, which is behind the group's layer.
    newAbsoluteIndex = GetAbsoluteIndex(NewIndex + 1) - 1;
  } else {
    newAbsoluteIndex = NewItems.GetAbsoluteIndex(NewIndex);
    // An item from above leaves a gap that shifts the target up by one. In the same example,
    // moving A to the start of the group gives 2, less one, so 1: right behind the group.
    if (item.AbsoluteIndex() < newAbsoluteIndex) --newAbsoluteIndex;
  }
  TLayerMoveNotification notification(*this, newAbsoluteIndex);
  item.Enumerate(notification);

  StructureChange(kMoveLayer, [&] {
    if (&NewItems == this) {
      FItems.erase(FItems.begin() + CurIndex);
      FItems.insert(FItems.begin() + NewIndex, &item);
    } else {
      NewItems.InsertItem(NewIndex, &item);
      FItems.erase(FItems.begin() + CurIndex);
    }
  });
}

// Climbs from List to the root; a list also contains itself, which stops a group from moving
// straight into its own items.
bool TLayerItemList::Contains(const TLayerItemList& List) const {
  for (const TLayerItemList* list = &List; list != nullptr; list = list->FParent)
    if (list == this) return true;
  return false;
}

void TLayerItemList::BeginUpdate() { Notify(TLayerListNotification::lnBeginUpdate, nullptr, -1, {}); }

void TLayerItemList::EndUpdate(const std::string& description) {
  Notify(TLayerListNotification::lnEndUpdate, nullptr, -1, description);
}

void TLayerItemList::Enumerate(ILayerEnumerator& enumerator) {
  // Taken once, so a visitor must not change the length of this list during the walk.
  const std::int32_t count = Count();
  for (std::int32_t i = 0; i < count; ++i) GetItem(i).Enumerate(enumerator);
}

std::int32_t TLayerItemList::GetBackgroundLayer() const {
  if (Count() == 0) return -1;
  // Searches from the bottom up; index 0 is left out because it is the answer anyway, even when
  // hidden or a mask.
  for (std::int32_t i = Count() - 1; i >= 1; --i) {
    const TLayerItem& item = GetItem(i);
    if (item.Visible() && item.Mask() == TLayerMask::lmNormal) return i;
  }
  return 0;
}

std::int32_t TLayerItemList::GetTopMostOpaqueLayer() const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    const TLayerItem& item = GetItem(i);
    if (item.MergeModeValue() == TMergeMode::mmNormal && item.OpacityValue() == 100 && item.Visible() &&
        !item.Transparent() && item.Mask() == TLayerMask::lmNormal && !HasActiveMask(i)) {
      return i;
    }
  }
  return -1;
}

void TLayerItemList::LoadFromPar(TParReader& parReader, std::int32_t loadCount, ILayerLoadListener& listener,
                                 const TReportProgressEvent& onProgress) {
  FLoadFromParProgress = onProgress;
  FLoadFromParProgressCount = loadCount;
  IAnimationController* controller = FOwner->Controller();
  bool recordingSuspended = false;
  struct TLeave {
    TLayerItemList& List;
    IAnimationController* Controller;
    bool& Suspended;
    ~TLeave() {
      List.FLoadFromParProgress = nullptr;
      if (Suspended) Controller->ResumeRecording();
    }
  } leave{*this, controller, recordingSuspended};

  const TReportProgressEvent progress = [this](TObject*, std::int32_t percentDone) {
    // With four items to load, item 2 at 50 percent reports (50 + 200) / 4 = 62. The divisor is
    // not 0 here, as a count of 0 loads no item.
    if (FLoadFromParProgress)
      FLoadFromParProgress(this, (percentDone + FLoadFromParProgressStart) / FLoadFromParProgressCount);
  };
  for (std::int32_t i = 0; i < loadCount; ++i) {
    const std::string label = parReader.ReadLabel();
    TLayerItem* item = i < Count() ? &GetItem(i) : nullptr;
    // An unsuitable item is not replaced but pushed back by the new one, so it may still suit the
    // next section; what is left over is deleted at the end.
    if (item == nullptr || !listener.CanReuse(label, *item)) {
      if (!recordingSuspended) {
        controller->SuspendRecording();
        recordingSuspended = true;
      }
      std::unique_ptr<TLayerItem> created = listener.CreateItem(label);
      if (!created) parReader.InvalidEntry();
      item = created.get();
      Insert(i, std::move(created));
      item->EndUpdate();
    }
    FLoadFromParProgressStart = i * 100;
    item->LoadFromParEx(parReader, progress);
  }
  // From the end, so that the remaining indices hold; the lower bound keeps a negative loadCount
  // from reaching Delete(-1).
  for (std::int32_t i = Count() - 1; i >= std::max(loadCount, 0); --i) Delete(i);
}

void TLayerItemList::SaveToPar(TParWriter& parWriter, TLayerSaveOptions options) {
  for (TLayerItem* item : FItems) item->SaveToParEx(parWriter, options);
}

void TLayerItemList::Reindex(std::int32_t& next) {
  for (std::int32_t i = 0; i < Count(); ++i) {
    TLayerItem& item = GetItem(i);
    item.FIndex = i;
    item.AssignAbsoluteIndex(next);
  }
  // Nested content is counted, so this is where an item appended to this list lands in the flat
  // list.
  FNextAbsoluteIndex = next;
}

void TLayerItemList::Notify(TLayerListNotification action, TLayerItem* item, std::int32_t index,
                            const std::string& description) {
  if (FParent != nullptr) FParent->Notify(action, item, index, description);
}

std::int32_t TLayerItemList::GetAbsoluteIndex(std::int32_t index) const {
  return index == Count() ? FNextAbsoluteIndex : GetItem(index).AbsoluteIndex();
}

// ---- TLayerRefList ----

bool TLayerRefList::GetNextLayer(std::int32_t& index) const {
  do {
    ++index;
  } while (index < Count() && !IsLayer(index));
  return index < Count();
}

// ---- TLayerList ----

TLayerList::TLayerList(TAnimationContainer* owner) : TLayerItemList(owner), FAll(FAllItems) {}

void TLayerList::Notify(TLayerListNotification action, TLayerItem* item, std::int32_t index,
                        const std::string& description) {
  switch (action) {
    case TLayerListNotification::lnBeginUpdate:
      ++FUpdating;
      break;
    case TLayerListNotification::lnEndUpdate:
      --FUpdating;
      if (!description.empty()) FUpdateDescription = description;
      CheckChange();
      break;
    case TLayerListNotification::lnStructureChanged: {
      std::int32_t next = 0;
      Reindex(next);
      FUpdateRequired = true;
      FUpdateDescription = description;
      CheckChange();
      break;
    }
    case TLayerListNotification::lnItemInserted:
    case TLayerListNotification::lnItemDeleted:
    case TLayerListNotification::lnItemMoved:
      FlatChange(action, *item, index);
      break;
  }
}

void TLayerList::FlatChange(TLayerListNotification action, TLayerItem& item, std::int32_t index) {
  if (!FUpdateStarted) {
    FUpdateStarted = true;
    if (OnChanging) OnChanging(this);
  }
  if (action == TLayerListNotification::lnItemInserted) {
    CheckFlatIndex(index, FAllItems.size() + 1);
    if (OnInserting) OnInserting(this, index);
    FAllItems.insert(FAllItems.begin() + index, &item);
  } else if (action == TLayerListNotification::lnItemDeleted) {
    const std::int32_t current = item.AbsoluteIndex();
    CheckFlatIndex(current, FAllItems.size());
    if (OnDeleting) OnDeleting(this, current);
    FAllItems.erase(FAllItems.begin() + current);
  } else {
    const std::int32_t current = item.AbsoluteIndex();
    CheckFlatIndex(current, FAllItems.size());
    CheckFlatIndex(index, FAllItems.size());
    if (OnMoving) OnMoving(this, current, index);
    // The new index is the place after the removal: moving 0 to 2 in A, B, C, D gives B, C, A, D.
    FAllItems.erase(FAllItems.begin() + current);
    FAllItems.insert(FAllItems.begin() + index, &item);
  }
  // Needed after each single change, because the walk that sends these reads the next item's
  // absolute index.
  for (std::size_t i = 0; i < FAllItems.size(); ++i) FAllItems[i]->SetAbsoluteIndex(static_cast<std::int32_t>(i));
  ++FTimestamp;
}

void TLayerList::CheckChange() {
  if (FUpdating != 0 || !FUpdateRequired) return;
  // Cleared before the call, so that a change made by the handler starts a run of its own. A
  // bracket without a structure change ends above with no OnChange.
  FUpdateStarted = false;
  FUpdateRequired = false;
  if (OnChange) OnChange(this, FUpdateDescription);
}

}  // namespace zt
