/*
 * Reads and writes the three per-item flags and the merge mode behind the layer list's buttons and
 * keys. LayerFlag and SetLayerFlag map a button number to an item property, and SetLayerFlagAlone
 * is built on that pair. The merge mode functions tell layers from groups by AsLayer, because the
 * lowest mode differs between the two.
 */
#include "tools/fractal/LayerFlags.h"

#include "document/Fractal.h"
#include "engine/Layer.h"
#include "engine/LayerLists.h"
#include "engine/merge/MergeModeNames.h"
#include "foundation/UpdateBracket.h"

namespace zt {

bool LayerFlag(TLayerItem& item, int button) {
  switch (button) {
    case kVisibleButton:
      return item.Visible();
    case kEditableButton:
      return item.Editable();
    default:
      return item.Transparent();
  }
}

void SetLayerFlag(TLayerItem& item, int button, bool value) {
  switch (button) {
    case kVisibleButton:
      item.SetVisible(value);
      break;
    case kEditableButton:
      item.SetEditable(value);
      break;
    default:
      if (TLayer* layer = item.AsLayer()) layer->SetTransparent(value);
      break;
  }
}

void SetLayerFlagAlone(TCustomFractal& fractal, TLayerItem& item, int button) {
  const TLayerItemList& list = *item.Parent();
  bool othersOff = true;
  for (std::int32_t i = 0; i < list.Count(); ++i)
    if (&list.GetItem(i) != &item && LayerFlag(list.GetItem(i), button)) othersOff = false;
  // Worked out before the loop below overwrites the flags. With flags on, off, off, a call on the
  // first item turns all three on; a second call finds the others on and leaves only the first.
  const bool all = LayerFlag(item, button) && othersOff;
  TUpdateBracket bracket(fractal);
  for (std::int32_t i = 0; i < list.Count(); ++i)
    SetLayerFlag(list.GetItem(i), button, all || &list.GetItem(i) == &item);
}

const std::string& MergeModeChoices(TCustomFractal& fractal, int& minValue) {
  for (std::int32_t i = 0; i < fractal.All().Count(); ++i) {
    TLayerItem& item = fractal.All().GetItem(i);
    if (item.Selected() && item.AsLayer() != nullptr) {
      minValue = static_cast<int>(TMergeMode::mmNormal);
      return MergeModeDisplayNames();
    }
  }
  minValue = static_cast<int>(TMergeMode::mmPassThrough);
  return GroupMergeModeNames();
}

void StepMergeMode(TCustomFractal& fractal, int delta) {
  TLayerItem* item = fractal.ActiveItem();
  if (item == nullptr) return;
  const int min = static_cast<int>(item->AsLayer() != nullptr ? TMergeMode::mmNormal : TMergeMode::mmPassThrough);
  const int max = kMergeModeCount - 1;
  // The step may leave the range by one, and the two tests wrap it: max + 1 becomes min, min - 1
  // becomes max.
  int mode = item->MergeMode().Value() + delta;
  if (mode > max) mode = min;
  if (mode < min) mode = max;
  item->MergeMode().SetValue(mode);
}

}  // namespace zt
