#include "tools/fractal/LayerMoves.h"

#include "document/Fractal.h"
#include "engine/LayerGroup.h"
#include "engine/LayerLists.h"
#include "foundation/UpdateBracket.h"
#include "tools/fractal/LayerRows.h"

namespace zt {

namespace {

bool IsMask(const TLayerItem& item) { return item.Mask() != TLayerMask::lmNormal; }

class TUniqueSelectedItems final : public ILayerEnumerator {
 public:
  explicit TUniqueSelectedItems(std::vector<TLayerItem*>& items) : FItems(items) {}

  // The contents of a selected item move with it: the walk descends only into unselected groups.
  bool Visit(TLayerItem& item) override {
    if (item.Selected() && (!IsMask(item) || !item.GetMaskParent()->Selected())) FItems.push_back(&item);
    return !item.Selected();
  }

 private:
  std::vector<TLayerItem*>& FItems;
};

// The edge part a middle part becomes when the target cannot take the item.
TEditListPart EdgeOf(TEditListPart part) {
  return part == TEditListPart::lpCenterTop ? TEditListPart::lpTop : TEditListPart::lpBottom;
}

bool IsCenter(TEditListPart part) {
  return part == TEditListPart::lpCenterTop || part == TEditListPart::lpCenterBottom;
}

}  // namespace

std::vector<TLayerItem*> UniqueSelectedItems(TCustomFractal& fractal) {
  std::vector<TLayerItem*> items;
  TUniqueSelectedItems collect(items);
  fractal.Items().Enumerate(collect);
  return items;
}

bool MoveLayerItemTo(const TLayerRows& rows, TLayerItem& item, int targetLine, TEditListPart& part, bool doMove) {
  TLayerItemList& oldList = *item.Parent();
  const int itemIndex = item.Index();
  const bool itemIsMask = IsMask(item);
  const int maskCount = oldList.GetMaskCount(itemIndex);
  const TLayerItem* maskParent = item.GetMaskParent();

  TLayerItem* target = nullptr;
  TLayerGroup* targetGroup = nullptr;
  if (targetLine == -1) {
    TLayerList& top = rows.Fractal()->Items();
    target = &top.GetItem(top.Count() - 1);
    part = TEditListPart::lpBottom;
  } else {
    target = rows.Row(targetLine).Item;
    targetGroup = target->AsGroup();
  }
  TLayerItemList* newList = target->Parent();
  const int targetIndex = target->Index();
  const int targetMasks = newList->GetMaskCount(targetIndex);

  bool into = false;
  if (IsCenter(part)) {
    into = itemIsMask ? !IsMask(*target) : targetGroup != nullptr;
    if (!into) part = EdgeOf(part);
  }
  int newIndex = targetIndex + (part == TEditListPart::lpBottom ? 1 : 0);

  bool result = false;
  if (itemIsMask) {
    if (into) {
      // The mask becomes the last mask of the target.
      result = target != maskParent;
      newIndex = targetIndex + targetMasks + 1;
    } else {
      // A mask goes only among other masks.
      result = (newIndex > 0 && IsMask(newList->GetItem(newIndex - 1))) ||
               (newIndex < newList->Count() && IsMask(newList->GetItem(newIndex)));
    }
  } else if (into || (targetGroup != nullptr && part == TEditListPart::lpBottom && targetGroup->Expanded() &&
                      targetGroup->Items().Count() > 0)) {
    // The middle of a group appends to it; the lower edge of an open group inserts at the top of its contents.
    newList = &targetGroup->Items();
    newIndex = into ? newList->Count() : 0;
    result = newList != &oldList;
  } else {
    // Nothing goes between an item and its masks.
    result = !(newIndex < newList->Count() && IsMask(newList->GetItem(newIndex)));
  }

  // The item leaves its place first.
  if (newList == &oldList && itemIndex < newIndex) --newIndex;
  if (into) {
    if (target == &item) result = false;
  } else if (newList == &oldList && newIndex >= itemIndex && newIndex <= itemIndex + maskCount) {
    result = false;  // it would stay where it is
  }
  if (TLayerGroup* group = item.AsGroup())
    for (const TLayerItemList* list = newList; list != nullptr; list = list->Parent())
      if (list == &group->Items()) result = false;

  if (doMove && result) {
    if (itemIsMask) {
      oldList.Move(itemIndex, *newList, newIndex);
    } else if (newList == &oldList) {
      // The item and its masks, one element at a time, keeping their order.
      for (int k = 0; k <= maskCount; ++k)
        oldList.Move(itemIndex < newIndex ? itemIndex : itemIndex + maskCount, newIndex);
    } else {
      for (int k = 0; k <= maskCount; ++k) oldList.Move(itemIndex, *newList, newIndex + k);
    }
    if (targetGroup != nullptr && newList == &targetGroup->Items()) targetGroup->SetExpanded(true);
  }
  return result;
}

bool MoveSelectedLayers(const TLayerRows& rows, int targetLine, TEditListPart& part, bool doMove) {
  TCustomFractal* fractal = rows.Fractal();
  if (fractal == nullptr) return false;
  const std::vector<TLayerItem*> items = UniqueSelectedItems(*fractal);
  if (items.empty()) return false;
  for (TLayerItem* item : items)
    if (!MoveLayerItemTo(rows, *item, targetLine, part, false)) return false;
  if (!doMove) return true;
  {
    TUpdateBracket bracket(*fractal);
    // Below a line the items go in reverse, so that they keep their order at the new place.
    if (part != TEditListPart::lpBottom || targetLine == -1) {
      for (TLayerItem* item : items) MoveLayerItemTo(rows, *item, targetLine, part, true);
    } else {
      for (auto it = items.rbegin(); it != items.rend(); ++it) MoveLayerItemTo(rows, **it, targetLine, part, true);
    }
  }
  return true;
}

bool MoveSelectedLayersBy(const TLayerRows& rows, int fromLine, int delta, bool doMove) {
  if (fromLine < 0) return false;
  const TEditListPart first = delta < 0 ? TEditListPart::lpBottom : TEditListPart::lpTop;
  const TEditListPart second = delta < 0 ? TEditListPart::lpTop : TEditListPart::lpBottom;
  bool found = false;
  for (int line = fromLine; !found && line >= 0 && line + delta >= 0;) {
    line += delta;
    if (line >= rows.Count()) line = -1;  // after the last item of the top list
    TEditListPart part = first;
    found = MoveSelectedLayers(rows, line, part, doMove);
    if (!found) {
      part = second;
      found = MoveSelectedLayers(rows, line, part, doMove);
    }
  }
  return found;
}

}  // namespace zt
