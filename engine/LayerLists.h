#pragma once
// The lists of a layer tree. Stacks are ordered top first: position 0 is the top item, the last position the
// bottom ("background"). A mask item (Mask() other than lmNormal) belongs to the nearest non-mask item above it in
// the same list; the masks directly below an item are its masks.
//
// TLayerItemRefList: a view over item pointers that someone else keeps, with the mask navigation.
// TLayerItemList: the owning list of a document or of a group: inserts, deletes and moves items, reads and writes
// them as a run of sections, and passes every structure change up through its parent lists to the root.
// TLayerRefList: the view with typed access to layers and groups.
// TLayerList: the document's root list: keeps a flat copy of the whole tree in depth-first order (a group before
// its items), whose positions are the items' absolute indices, and reports structure changes once per bracket.
//
// All of it runs on the user-interface thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/LayerItem.h"

namespace zt {

class TLayerList;

enum class TLayerListNotification : std::uint8_t {
  lnBeginUpdate,
  lnEndUpdate,
  lnStructureChanged,
  lnItemInserted,
  lnItemDeleted,
  lnItemMoved
};

class TLayerItemRefList : public TObject {
 public:
  // A view over List, which must outlive it.
  explicit TLayerItemRefList(const std::vector<TLayerItem*>& list) : FList(list) {}

  std::int32_t Count() const { return static_cast<std::int32_t>(FList.size()); }
  // The item at a position (std::out_of_range outside the list).
  TLayerItem& GetItem(std::int32_t i) const { return *FList.at(static_cast<std::size_t>(i)); }
  std::int32_t IndexOf(const TLayerItem* item) const;

  // Index + 1 when that position holds a mask, else -1.
  std::int32_t GetNextMaskLayer(std::int32_t index) const;
  // The number of masks directly after Index; 0 when Index is a mask itself.
  std::int32_t GetMaskCount(std::int32_t index) const;
  // The non-mask position at or above Index that the mask at Index belongs to (0 at the top).
  std::int32_t GetMaskParent(std::int32_t index) const;
  // The first non-mask position after Index, or -1.
  std::int32_t GetNextNormalItem(std::int32_t index) const;
  // The position of the NormalIndex-th non-mask item, counting position 0 as the first; -1 past the end.
  std::int32_t GetNormalItem(std::int32_t normalIndex) const;
  // The number of non-mask items, counting position 0 as one; 0 for an empty list.
  std::int32_t GetNormalItemCount() const;
  // One of the masks directly after Index is transparent.
  bool HasActiveMask(std::int32_t index) const;
  // The first mask directly after Index that is mask-only, with its position in MaskIndex.
  bool HasMaskOnlyMask(std::int32_t index, std::int32_t& maskIndex) const;

 private:
  bool IsMask(std::int32_t index) const { return GetItem(index).Mask() != TLayerMask::lmNormal; }

  const std::vector<TLayerItem*>& FList;
};

class TLayerItemList : public TLayerItemRefList {
 public:
  // Items inserted join Owner's animation tree (the document or the group).
  explicit TLayerItemList(TAnimationContainer* owner);
  ~TLayerItemList() override;

  // Takes the item over; answers its position.
  std::int32_t Add(std::unique_ptr<TLayerItem> item);
  void Insert(std::int32_t index, std::unique_ptr<TLayerItem> item);
  // Frees the item at Index with everything it holds.
  void Delete(std::int32_t index);
  void Clear();
  void Move(std::int32_t curIndex, std::int32_t newIndex);
  // Moves the item at CurIndex to NewIndex of NewItems (this list, or another list of the same tree). A group
  // cannot move into its own items (ELayerListError).
  void Move(std::int32_t curIndex, TLayerItemList& newItems, std::int32_t newIndex);

  // A bracket of structure changes: the root list reports them once, at the outermost EndUpdate, with its
  // Description when that is not empty.
  void BeginUpdate();
  void EndUpdate(const std::string& description = {});

  // Visits the items in order; a group's items follow the group when its visit answers true.
  void Enumerate(ILayerEnumerator& enumerator);

  // The bottom-most position below the top that is visible and no mask: 0 when none below the top is, -1 for an
  // empty list.
  std::int32_t GetBackgroundLayer() const;
  // The first position whose item covers everything below it (normal merge mode, opacity 100, visible, not
  // transparent, no mask and no active mask), or -1.
  std::int32_t GetTopMostOpaqueLayer() const;

  // Reads LoadCount sections, from the label the reader stands on, into the first LoadCount positions: an item
  // that Listener can reuse for a section's label reads it, otherwise Listener creates one there; the items after
  // LoadCount are deleted. An unknown label or bad text raises EInvalidParFile; the items read so far stay.
  void LoadFromPar(TParReader& parReader, std::int32_t loadCount, ILayerLoadListener& listener,
                   const TReportProgressEvent& onProgress);
  // Every item's section in order; the caller writes the number of sections before them.
  void SaveToPar(TParWriter& parWriter, TLayerSaveOptions options);

  // Numbers the items' positions and, from Next on, their absolute indices depth first.
  void Reindex(std::int32_t& next);

  TAnimationContainer* Owner() const { return FOwner; }
  // The list that notifications are passed on to; nullptr for the root.
  TLayerItemList* Parent() const { return FParent; }
  void SetParent(TLayerItemList* value) { FParent = value; }

  // A structure change on its way to the root list; Index is an absolute index for the item notifications.
  virtual void Notify(TLayerListNotification action, TLayerItem* item, std::int32_t index,
                      const std::string& description);

 private:
  // The absolute index of the item at Index, or the one after the last item when Index is Count().
  std::int32_t GetAbsoluteIndex(std::int32_t index) const;
  void InsertItem(std::int32_t index, TLayerItem* item);
  // The structure change with Description after Change, also when Change raises.
  template <class TChange>
  void StructureChange(const std::string& description, TChange change);
  bool Contains(const TLayerItemList& list) const;

  // The items, owned: freed by Delete and by the destructor.
  std::vector<TLayerItem*> FItems;
  TReportProgressEvent FLoadFromParProgress;
  std::int32_t FLoadFromParProgressCount = 0;
  std::int32_t FLoadFromParProgressStart = 0;
  std::int32_t FNextAbsoluteIndex = 0;
  TAnimationContainer* FOwner;
  TLayerItemList* FParent = nullptr;
};

// A structure change that would break the tree.
class ELayerListError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class TLayerRefList : public TLayerItemRefList {
 public:
  using TLayerItemRefList::TLayerItemRefList;

  // nullptr when the position holds no layer (no group).
  TLayer* GetLayer(std::int32_t i) const { return GetItem(i).AsLayer(); }
  TLayerGroup* GetGroup(std::int32_t i) const { return GetItem(i).AsGroup(); }
  bool IsLayer(std::int32_t i) const { return GetLayer(i) != nullptr; }
  bool IsGroup(std::int32_t i) const { return GetGroup(i) != nullptr; }
  // Advances Index to the next position that holds a layer; false when it ran past the end.
  bool GetNextLayer(std::int32_t& index) const;
};

using TLayerListChangeEvent = std::function<void(TLayerList* sender, const std::string& description)>;
using TLayerListNotifyEvent = std::function<void(TLayerList* sender)>;
using TLayerListInsertEvent = std::function<void(TLayerList* sender, std::int32_t index)>;
using TLayerListMoveEvent = std::function<void(TLayerList* sender, std::int32_t curIndex, std::int32_t newIndex)>;

class TLayerList : public TLayerItemList {
 public:
  explicit TLayerList(TAnimationContainer* owner);

  // Every item of the tree in absolute-index order.
  const TLayerRefList& All() const { return FAll; }
  // Counts the changes of the flat list.
  std::uint32_t Timestamp() const { return FTimestamp; }

  void Notify(TLayerListNotification action, TLayerItem* item, std::int32_t index,
              const std::string& description) override;

  // Once before the first change of the flat list in a bracket, and once at its end with the undo text.
  TLayerListNotifyEvent OnChanging;
  TLayerListChangeEvent OnChange;
  // Before the flat list changes, with absolute indices.
  TLayerListInsertEvent OnInserting;
  TLayerListInsertEvent OnDeleting;
  TLayerListMoveEvent OnMoving;

 private:
  void FlatChange(TLayerListNotification action, TLayerItem& item, std::int32_t index);
  void CheckChange();

  std::vector<TLayerItem*> FAllItems;  // not owned
  TLayerRefList FAll;
  std::uint32_t FTimestamp = 0;
  std::string FUpdateDescription;
  bool FUpdateRequired = false;
  bool FUpdateStarted = false;
  std::int32_t FUpdating = 0;
};

}  // namespace zt
