/*
 * Reads and writes a test item's section and creates items by section label. Loading gathers the
 * mask and transparency in locals and passes other keys to the base class, then applies everything
 * at the end through the setters. The listener keeps a table from label to a pair of functions,
 * one that creates an item and one that tells whether an existing item fits.
 */
#include "engine/tests/support/TestLayerItems.h"

#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/UpdateBracket.h"

namespace zt::testing {

void TTestLayerItem::SetMask(TLayerMask Value) {
  // An unchanged value returns before Changed, so setting the same mask again announces nothing.
  if (Value == FMask) return;
  FMask = Value;
  Changed();
}

void TTestLayerItem::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  Changed();
}

void TTestLayerItem::LoadFromParEx(TParReader& ParReader, const TReportProgressEvent& OnProgress) {
  // Open for the whole load, so the changes announced by both setters fall within one bracket.
  TUpdateBracket bracket(*this);
  ResetParValues();
  if (OnProgress) OnProgress(this, 0);
  // A section without these keys brings a reused item back to the defaults, since both values are
  // set after the loop in any case.
  TLayerMask mask = TLayerMask::lmNormal;
  bool transparent = false;
  for (std::string name = ReadFirstSetting(ParReader, kLabel); !name.empty(); name = ParReader.ReadSetting()) {
    if (name == "mask") {
      const std::string value = ParReader.ReadIdentifier();
      if (value == "yes") {
        mask = TLayerMask::lmMask;
      } else if (value == "maskonly") {
        mask = TLayerMask::lmMaskOnly;
      } else if (value != "no") {
        ParReader.InvalidEntry();
      }
    } else if (name == "transparent") {
      transparent = ParReader.ReadBool();
    } else {
      ReadParSetting(ParReader, name);
    }
  }
  ApplyParValues(ParReader);
  SetMask(mask);
  SetTransparent(transparent);
  if (OnProgress) OnProgress(this, 100);
}

void TTestLayerItem::SaveToParEx(TParWriter& ParWriter, TLayerSaveOptions Options) {
  ParWriter.WriteLabel(kLabel);
  WriteParSettings(ParWriter, Options);
  // Defaults are left out, which loads back the same because a missing key means normal and not
  // transparent.
  if (FMask != TLayerMask::lmNormal) ParWriter.WriteIdentifier("mask", FMask == TLayerMask::lmMask ? "yes" : "maskonly");
  if (FTransparent) ParWriter.WriteBool("transparent", true);
}

TTestLoadListener::TTestLoadListener(TAnimationContainer* Owner) {
  Register(
      "group", [this, Owner] { return std::make_unique<TLayerGroup>(Owner, *this); },
      [](TLayerItem& Item) { return Item.AsGroup() != nullptr; });
  Register(
      TTestLayerItem::kLabel, [Owner] { return std::make_unique<TTestLayerItem>(Owner); },
      [](TLayerItem& Item) { return dynamic_cast<TTestLayerItem*>(&Item) != nullptr; });
}

void TTestLoadListener::Register(const std::string& Label, TCreate Create, TCanReuse CanReuse) {
  // Registering a known label again replaces its functions.
  FKinds[Label] = TKind{std::move(Create), std::move(CanReuse)};
}

bool TTestLoadListener::CanReuse(const std::string& Label, TLayerItem& Item) {
  const auto kind = FKinds.find(Label);
  return kind != FKinds.end() && kind->second.CanReuse(Item);
}

std::unique_ptr<TLayerItem> TTestLoadListener::CreateItem(const std::string& Label) {
  const auto kind = FKinds.find(Label);
  // An unknown label gives null and is not counted.
  if (kind == FKinds.end()) return nullptr;
  ++FCreatedCount;
  return kind->second.Create();
}

}  // namespace zt::testing
