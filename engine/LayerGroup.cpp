#include "engine/LayerGroup.h"

#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/UpdateBracket.h"

namespace zt {

namespace {

constexpr const char* kGroupLabel = "group";

}  // namespace

TLayerGroup::TLayerGroup(TAnimationContainer* Owner, ILayerLoadListener& LoadListener)
    : TLayerItem(Owner, TMergeMode::mmPassThrough),
      FItems(std::make_unique<TLayerItemList>(this)),
      FLoadListener(LoadListener) {}

TLayerGroup::~TLayerGroup() { FItems.reset(); }

void TLayerGroup::SetExpanded(bool Value) {
  if (Value == FExpanded) return;
  FExpanded = Value;
  Changed();
}

void TLayerGroup::Enumerate(ILayerEnumerator& Enumerator) {
  if (Enumerator.Visit(*this)) FItems->Enumerate(Enumerator);
}

void TLayerGroup::AssignAbsoluteIndex(std::int32_t& Next) {
  TLayerItem::AssignAbsoluteIndex(Next);
  FItems->Reindex(Next);
}

void TLayerGroup::SetParent(TLayerItemList* List) {
  TLayerItem::SetParent(List);
  FItems->SetParent(List);
}

std::int32_t TLayerGroup::NestingDepth() const {
  std::int32_t depth = 0;
  for (const TLayerItemList* list = Parent(); list != nullptr; list = list->Parent()) ++depth;
  return depth;
}

void TLayerGroup::LoadFromParEx(TParReader& ParReader, const TReportProgressEvent& OnProgress) {
  TUpdateBracket bracket(*this);
  ResetParValues();
  std::int32_t count = -1;
  for (std::string name = ReadFirstSetting(ParReader, kGroupLabel); !name.empty(); name = ParReader.ReadSetting()) {
    if (name == "items") {
      count = ParReader.ReadInt();
    } else if (name == "expanded") {
      SetExpanded(ParReader.ReadBool());
    } else {
      ReadParSetting(ParReader, name);
    }
  }
  // A group inside more groups than any user makes is taken as what it is: text made to exhaust the stack.
  if (count < 0 || (count > 0 && NestingDepth() >= kMaxNestingDepth)) ParReader.InvalidEntry();
  FItems->LoadFromPar(ParReader, count, FLoadListener, OnProgress);
  ApplyParValues(ParReader);
}

void TLayerGroup::SaveToParEx(TParWriter& ParWriter, TLayerSaveOptions Options) {
  ParWriter.WriteLabel(kGroupLabel);
  WriteParSettings(ParWriter, Options);
  if (!FExpanded) ParWriter.WriteBool("expanded", false);
  ParWriter.WriteInt("items", FItems->Count());
  FItems->SaveToPar(ParWriter, Options);
}

}  // namespace zt
