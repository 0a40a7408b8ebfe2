/*
 * Treats a list of layer items as one item: visiting, numbering, loading and saving deal with the
 * group itself and then hand over to its item list. The list's parent is the list that holds the
 * group, and loading climbs this chain to limit the nesting.
 */
#include "engine/LayerGroup.h"

#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/UpdateBracket.h"

namespace zt {

namespace {

constexpr const char* kGroupLabel = "group";

}  // namespace

TLayerGroup::TLayerGroup(TAnimationContainer* owner, ILayerLoadListener& loadListener)
    : TLayerItem(owner, TMergeMode::mmPassThrough),
      FItems(std::make_unique<TLayerItemList>(this)),
      FLoadListener(loadListener) {}

// The pointer is already null while the items are destroyed, so nothing they call may use Items().
TLayerGroup::~TLayerGroup() { FItems.reset(); }

void TLayerGroup::SetExpanded(bool value) {
  if (value == FExpanded) return;
  FExpanded = value;
  Changed();
}

void TLayerGroup::Enumerate(ILayerEnumerator& enumerator) {
  if (enumerator.Visit(*this)) FItems->Enumerate(enumerator);
}

void TLayerGroup::AssignAbsoluteIndex(std::int32_t& next) {
  TLayerItem::AssignAbsoluteIndex(next);
  FItems->Reindex(next);
}

void TLayerGroup::SetParent(TLayerItemList* list) {
  TLayerItem::SetParent(list);
  FItems->SetParent(list);
}

std::int32_t TLayerGroup::NestingDepth() const {
  std::int32_t depth = 0;
  // Counts lists: 0 without a parent list, 1 in a list that has no parent, 2 one group further in.
  for (const TLayerItemList* list = Parent(); list != nullptr; list = list->Parent()) ++depth;
  return depth;
}

void TLayerGroup::LoadFromParEx(TParReader& parReader, const TReportProgressEvent& onProgress) {
  TUpdateBracket bracket(*this);
  ResetParValues();
  // Stays -1 when "items" is missing, which the check below tells from a valid 0.
  std::int32_t count = -1;
  for (std::string name = ReadFirstSetting(parReader, kGroupLabel); !name.empty(); name = parReader.ReadSetting()) {
    if (name == "items") {
      count = parReader.ReadInt();
    } else if (name == "expanded") {
      SetExpanded(parReader.ReadBool());
    } else {
      ReadParSetting(parReader, name);
    }
  }
  // A group inside more groups than any user makes is taken as what it is: text made to exhaust the stack.
  if (count < 0 || (count > 0 && NestingDepth() >= kMaxNestingDepth)) parReader.InvalidEntry();
  FItems->LoadFromPar(parReader, count, FLoadListener, onProgress);
  ApplyParValues(parReader);
}

void TLayerGroup::SaveToParEx(TParWriter& parWriter, TLayerSaveOptions options) {
  parWriter.WriteLabel(kGroupLabel);
  WriteParSettings(parWriter, options);
  if (!FExpanded) parWriter.WriteBool("expanded", false);
  // The count goes before the item sections because loading needs it to know how many to read.
  parWriter.WriteInt("items", FItems->Count());
  FItems->SaveToPar(parWriter, options);
}

}  // namespace zt
