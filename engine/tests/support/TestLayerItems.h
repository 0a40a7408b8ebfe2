#pragma once
// Layer items for tests that need no layer: an item of its own kind, neither layer nor group, whose mask and
// transparency the test sets, with a section "item" of the common keys plus "mask" and "transparent"; and a
// load listener (the document's part while sections are read) that creates and reuses items by section label:
// "group" and "item" here, more kinds through Register.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/LayerGroup.h"
#include "engine/LayerItem.h"

namespace zt::testing {

class TTestLayerItem : public TLayerItem {
 public:
  static constexpr const char* kLabel = "item";

  // The update bracket of a new item stays open, as for every item.
  explicit TTestLayerItem(TAnimationContainer* Owner) : TLayerItem(Owner) {}

  TLayerMask Mask() const override { return FMask; }
  void SetMask(TLayerMask Value) override;
  bool Transparent() const override { return FTransparent; }
  void SetTransparent(bool Value);

  void LoadFromParEx(TParReader& ParReader, const TReportProgressEvent& OnProgress) override;
  void SaveToParEx(TParWriter& ParWriter, TLayerSaveOptions Options) override;

  // The update protocol as a layer drives it.
  using TLayerItem::Changed;
  using TLayerItem::Redraw;
  using TLayerItem::RequestUpdate;
  using TLayerItem::UpdateState;

  std::int32_t AppliedCount() const { return FAppliedCount; }
  std::int32_t ResizedCount() const { return FResizedCount; }

 protected:
  void Resized() override { ++FResizedCount; }
  void ApplyUpdate() override { ++FAppliedCount; }

 private:
  std::int32_t FAppliedCount = 0;
  TLayerMask FMask = TLayerMask::lmNormal;
  std::int32_t FResizedCount = 0;
  bool FTransparent = false;
};

class TTestLoadListener : public ILayerLoadListener {
 public:
  using TCreate = std::function<std::unique_ptr<TLayerItem>()>;
  using TCanReuse = std::function<bool(TLayerItem& Item)>;

  // New items join Owner's animation tree; "group" and "item" are known.
  explicit TTestLoadListener(TAnimationContainer* Owner);

  // Items of another kind for a section label (a layer for "layer").
  void Register(const std::string& Label, TCreate Create, TCanReuse CanReuse);

  bool CanReuse(const std::string& Label, TLayerItem& Item) override;
  std::unique_ptr<TLayerItem> CreateItem(const std::string& Label) override;

  // The items created so far.
  std::int32_t CreatedCount() const { return FCreatedCount; }

 private:
  struct TKind {
    TCreate Create;
    TCanReuse CanReuse;
  };
  std::int32_t FCreatedCount = 0;
  std::map<std::string, TKind> FKinds;
};

}  // namespace zt::testing
