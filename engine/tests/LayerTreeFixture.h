#pragma once
// What the layer tree tests share: a document's root list over a real animation controller, items and groups made
// and attached as the document does, the tree and the flat list as caption texts, and sections written and read.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/LayerGroup.h"
#include "engine/LayerLists.h"
#include "engine/LayerVisitors.h"
#include "engine/tests/LayerSectionText.h"
#include "engine/tests/support/TestLayerItems.h"
#include "values/AnimationController.h"

namespace zt::testing {

class LayerTreeTest : public ::testing::Test {
 protected:
  // An item added at the end of List, its first change delivered.
  TTestLayerItem& AddItem(TLayerItemList& list, const std::string& caption,
                          TLayerMask mask = TLayerMask::lmNormal) {
    auto item = std::make_unique<TTestLayerItem>(&FDocument);
    TTestLayerItem& result = *item;
    result.SetCaption(caption);
    result.SetMask(mask);
    list.Add(std::move(item));
    result.EndUpdate();
    return result;
  }
  TLayerGroup& AddGroup(TLayerItemList& list, const std::string& caption) {
    auto group = std::make_unique<TLayerGroup>(&FDocument, FListener);
    TLayerGroup& result = *group;
    result.SetCaption(caption);
    list.Add(std::move(group));
    result.EndUpdate();
    return result;
  }

  // Captions in visiting order, blank-separated; a group's items in parentheses after it.
  static std::string Tree(TLayerItemList& list) {
    std::string text;
    for (std::int32_t i = 0; i < list.Count(); ++i) {
      TLayerItem& item = list.GetItem(i);
      if (!text.empty()) text += ' ';
      text += item.Caption();
      if (TLayerGroup* group = item.AsGroup()) text += "(" + Tree(group->Items()) + ")";
    }
    return text;
  }
  // The flat list: caption and absolute index of every entry.
  std::string Flat() const {
    std::string text;
    for (std::int32_t i = 0; i < FList.All().Count(); ++i) {
      const TLayerItem& item = FList.All().GetItem(i);
      if (!text.empty()) text += ' ';
      text += item.Caption() + std::to_string(item.AbsoluteIndex());
    }
    return text;
  }
  // The flat list holds the tree depth first, each entry at its absolute index, each item at its own position.
  void ExpectFlatMatchesTree() {
    std::vector<TLayerItem*> walk;
    TLayerEnumAction collect(walk);
    FList.Enumerate(collect);
    ASSERT_EQ(FList.All().Count(), static_cast<std::int32_t>(walk.size()));
    for (std::int32_t i = 0; i < FList.All().Count(); ++i) {
      EXPECT_EQ(&FList.All().GetItem(i), walk[static_cast<std::size_t>(i)]) << "flat position " << i;
      EXPECT_EQ(walk[static_cast<std::size_t>(i)]->AbsoluteIndex(), i);
      TLayerItemList* parent = walk[static_cast<std::size_t>(i)]->Parent();
      ASSERT_NE(parent, nullptr);
      EXPECT_EQ(parent->IndexOf(walk[static_cast<std::size_t>(i)]), walk[static_cast<std::size_t>(i)]->Index());
    }
  }

  static std::string Save(TLayerItemList& list, TLayerSaveOptions options = {TLayerSaveOption::lsSaveUIState}) {
    return SaveSections(list, options);
  }
  // Reads Count sections of Text into List.
  void Load(TLayerItemList& list, const std::string& text, std::int32_t count,
            const TReportProgressEvent& onProgress = nullptr) {
    LoadSections(list, text, count, FListener, onProgress);
  }

  TAnimationController FController;
  TAnimationContainer FDocument{&FController};
  TTestLoadListener FListener{&FDocument};
  TLayerList FList{&FDocument};
};

}  // namespace zt::testing
