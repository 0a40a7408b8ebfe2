#pragma once
// TLayerGroup: a layer item that holds a list of further items (layers and groups), merged as one unit. A new
// group merges "pass through" (its items merge as if they lay in the stack around it), is expanded and empty.
// Its section is "group" with the common item keys, "expanded" and "items" (the number of item sections that
// follow it, nested groups included).
//
// Ownership: the group owns its item list and so its items; the load listener (the document) outlives it.
// User-interface thread only.

#include <cstdint>
#include <memory>

#include "engine/LayerItem.h"
#include "engine/LayerLists.h"

namespace zt {

class TLayerGroup : public TLayerItem {
 public:
  // The deepest nesting of groups a section may give; a deeper group is invalid text.
  static constexpr std::int32_t kMaxNestingDepth = 64;

  // The update bracket of a new item stays open (TLayerItem).
  TLayerGroup(TAnimationContainer* owner, ILayerLoadListener& loadListener);
  ~TLayerGroup() override;

  TLayerGroup* AsGroup() override { return this; }

  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool value);
  TLayerItemList& Items() const { return *FItems; }

  // Visits the group, then its items when the visit answers true.
  void Enumerate(ILayerEnumerator& enumerator) override;
  // Numbers the group, then its items.
  void AssignAbsoluteIndex(std::int32_t& next) override;
  // The group's item list passes its notifications on to List.
  void SetParent(TLayerItemList* list) override;

  // "items" is required; the item sections are read through the load listener.
  void LoadFromParEx(TParReader& parReader, const TReportProgressEvent& onProgress) override;
  void SaveToParEx(TParWriter& parWriter, TLayerSaveOptions options) override;

 private:
  // How many groups hold this one.
  std::int32_t NestingDepth() const;

  bool FExpanded = true;
  std::unique_ptr<TLayerItemList> FItems;
  ILayerLoadListener& FLoadListener;
};

}  // namespace zt
