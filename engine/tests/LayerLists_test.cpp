// The lists of the layer tree: absolute indices and the root's flat list through inserts, deletes and moves (a
// group's subtree moving as one), the notifications of one bracket, mask navigation and the questions the merge
// engines ask of a stack.

#include "engine/LayerLists.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/tests/LayerTreeFixture.h"

namespace zt::testing {
namespace {

// A tree with layer A, group G holding B and C, and D.
class LayerTree : public LayerTreeTest {
 protected:
  // Each handler turns its notification into one line of text in FEvents, so a test can compare
  // kinds, order and indices in a single check.
  LayerTree() {
    FList.OnChanging = [this](TLayerList*) { FEvents.push_back("changing"); };
    FList.OnChange = [this](TLayerList*, const std::string& description) { FEvents.push_back("change " + description); };
    FList.OnInserting = [this](TLayerList*, std::int32_t index) { FEvents.push_back("insert " + std::to_string(index)); };
    FList.OnDeleting = [this](TLayerList*, std::int32_t index) { FEvents.push_back("delete " + std::to_string(index)); };
    FList.OnMoving = [this](TLayerList*, std::int32_t cur, std::int32_t next) {
      FEvents.push_back("move " + std::to_string(cur) + ">" + std::to_string(next));
    };
  }
  // FGroup only points at the group, which the list owns. The log is cleared at the end, so a test
  // sees its own events and not those of the setup.
  void BuildTree() {
    AddItem(FList, "A");
    FGroup = &AddGroup(FList, "G");
    AddItem(FGroup->Items(), "B");
    AddItem(FGroup->Items(), "C");
    AddItem(FList, "D");
    FEvents.clear();
  }
  // The exchange empties the log as it is read, so each check covers just the events since the
  // previous one.
  std::vector<std::string> TakeEvents() { return std::exchange(FEvents, {}); }

  TLayerGroup* FGroup = nullptr;
  std::vector<std::string> FEvents;
};

TEST_F(LayerTree, AbsoluteIndicesNumberTheTreeDepthFirstWithEachGroupBeforeItsItems) {
  BuildTree();
  EXPECT_EQ(Flat(), "A0 G1 B2 C3 D4");
  // C is at position 1 of its group's list but at 3 in the whole tree: Index counts within the
  // parent, AbsoluteIndex over the flat list.
  EXPECT_EQ(FGroup->Items().GetItem(1).Index(), 1);
  ExpectFlatMatchesTree();

  // A group filled before it joins the tree brings its items along.
  auto group = std::make_unique<TLayerGroup>(&FDocument, FListener);
  // The reference has to be taken now, because Insert below takes over the pointer.
  TLayerGroup& filled = *group;
  filled.SetCaption("H");
  AddItem(filled.Items(), "E");
  AddGroup(filled.Items(), "I");
  FList.Insert(1, std::move(group));
  // The group's bracket is open from its construction, so this EndUpdate has no BeginUpdate here.
  // AddItem and AddGroup close theirs in the same way.
  filled.EndUpdate();
  EXPECT_EQ(Flat(), "A0 H1 E2 I3 G4 B5 C6 D7");
  // Inserting H at 1 reports each item of its subtree at its absolute index, parent first, inside
  // a single changing and change pair. G moves from 1 to 4.
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"changing", "insert 1", "insert 2", "insert 3", "change Add Layer"}));
  ExpectFlatMatchesTree();
  EXPECT_EQ(&FList.All().GetItem(3), &filled.Items().GetItem(1));
}

TEST_F(LayerTree, EveryOperationOutsideABracketEndsInItsOwnChange) {
  BuildTree();
  const std::uint32_t timestamp = FList.Timestamp();
  AddItem(FGroup->Items(), "E");
  // The group's end comes after C at 3, so E is reported at 4 and D moves on to 5.
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"changing", "insert 4", "change Add Layer"}));
  FGroup->Items().Delete(0);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"changing", "delete 2", "change Remove Layer"}));
  FList.Move(0, 2);
  // The call takes positions in the root's list, the event absolute indices. The tree is A G(C E)
  // D here, so root position 2 is absolute 4, behind G and its two items.
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"changing", "move 0>4", "change Move Layer"}));
  EXPECT_EQ(Flat(), "G0 C1 E2 D3 A4");
  EXPECT_EQ(FList.Timestamp(), timestamp + 3);
  ExpectFlatMatchesTree();

  // To the same place: nothing at all.
  FList.Move(1, 1);
  // The form with a target list must recognize its own list and position as no move, just like the
  // short form.
  FGroup->Items().Move(0, FGroup->Items(), 0);
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_EQ(FList.Timestamp(), timestamp + 3);
}

TEST_F(LayerTree, ABracketOfInsertsReportsOneChangingAndOneChangeWithItsText) {
  BuildTree();
  FList.BeginUpdate();
  AddItem(FList, "A2");
  // The inner list's bracket nests in the root's, so it adds neither a changing nor a change of
  // its own.
  FGroup->Items().BeginUpdate();
  AddItem(FGroup->Items(), "B2");
  FGroup->Items().EndUpdate();
  // A2 goes behind D at 5. B2 then goes behind C at 4 and pushes A2 on to 6. No change is reported
  // while the root's bracket is open.
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"changing", "insert 5", "insert 4"}));
  FList.EndUpdate("Duplicate Layer");
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"change Duplicate Layer"}));
  // Caption and index are joined without a gap: "B24" is B2 at 4 and "A26" is A2 at 6.
  EXPECT_EQ(Flat(), "A0 G1 B2 C3 B24 D5 A26");

  // Without a text the bracket keeps the last operation's.
  FList.BeginUpdate();
  // Root position 3 is A2, since the root holds A, G, D and A2; its absolute index is 6.
  FList.Delete(3);
  FList.Move(0, 2);
  FList.EndUpdate();
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"changing", "delete 6", "move 0>5", "change Move Layer"}));
  ExpectFlatMatchesTree();

  FList.Clear();
  // Six items are left, and each deletion reports 0 because the rest has moved up by then.
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"changing", "delete 0", "delete 0", "delete 0", "delete 0",
                                                    "delete 0", "delete 0", "change Remove Layer"}));
  EXPECT_EQ(FList.All().Count(), 0);
}

TEST_F(LayerTree, AMovedGroupKeepsItsSubtreeTogether) {
  BuildTree();
  // The steps build on one another: each starts from the tree the step before it left, so they
  // can't be reordered or removed singly.
  struct TStep {
    const char* Name;
    std::function<void()> Move;
    const char* Tree;
    const char* Flat;
  };
  // The reference is used throughout, as moving the group keeps the same object and item list.
  TLayerItemList& g = FGroup->Items();
  // A target index is the position the item has once it has left its old place: Move(1, 2) turns A
  // G D into A D G. An index equal to the target list's count, as in Move(2, g, 2), appends.
  const TStep steps[] = {
      {"group to the bottom", [&] { FList.Move(1, 2); }, "A D G(B C)", "A0 D1 G2 B3 C4"},
      {"group to the top", [&] { FList.Move(2, 0); }, "G(B C) A D", "G0 B1 C2 A3 D4"},
      {"item into the group's end", [&] { FList.Move(2, g, 2); }, "G(B C D) A", "G0 B1 C2 D3 A4"},
      {"item into the group's top", [&] { FList.Move(1, g, 0); }, "G(A B C D)", "G0 A1 B2 C3 D4"},
      {"item out of the group, below it", [&] { g.Move(0, FList, 1); }, "G(B C D) A", "G0 B1 C2 D3 A4"},
      {"item out of the group, above it", [&] { g.Move(2, FList, 0); }, "D G(B C) A", "D0 G1 B2 C3 A4"},
      {"item down inside the group", [&] { g.Move(0, 1); }, "D G(C B) A", "D0 G1 C2 B3 A4"},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Move();
    EXPECT_EQ(Tree(FList), step.Tree);
    EXPECT_EQ(Flat(), step.Flat);
    ExpectFlatMatchesTree();
  }

  // A group into a group and back out: the inner group's subtree follows.
  TLayerGroup& inner = AddGroup(FList, "H");
  AddItem(inner.Items(), "E");
  // The root is D G A H at this point, so 3 is H, and it lands between C and B.
  FList.Move(3, g, 1);
  EXPECT_EQ(Tree(FList), "D G(C H(E) B) A");
  EXPECT_EQ(Flat(), "D0 G1 C2 H3 E4 B5 A6");
  ExpectFlatMatchesTree();
  g.Move(1, FList, 0);
  EXPECT_EQ(Tree(FList), "H(E) D G(C B) A");
  ExpectFlatMatchesTree();
  // Deleting a group takes its subtree out of the flat list, the group first.
  TakeEvents();
  FList.Delete(2);
  // G stands at 3, behind H, E and D. Once it is gone, C and then B move up to 3, so the same
  // index is reported three times.
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"changing", "delete 3", "delete 3", "delete 3", "change Remove Layer"}));
  EXPECT_EQ(Flat(), "H0 E1 D2 A3");
}

TEST_F(LayerTree, AGroupCannotMoveIntoItself) {
  BuildTree();
  TLayerGroup& inner = AddGroup(FGroup->Items(), "H");
  TakeEvents();
  EXPECT_THROW(FList.Move(1, FGroup->Items(), 0), ELayerListError);
  // H lies inside G, so a check of the direct target alone would not do: the target's ancestors
  // count too.
  EXPECT_THROW(FList.Move(1, inner.Items(), 0), ELayerListError);
  EXPECT_THROW(FList.Move(0, 5), std::out_of_range);
  // G holds B, C and H, so 3 would still append and 4 is the first index out of range.
  EXPECT_THROW(FList.Move(0, FGroup->Items(), 4), std::out_of_range);
  // The refused moves must fail before the first notification; otherwise a listener would get a
  // changing without its change.
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_EQ(Tree(FList), "A G(B C H()) D");
  ExpectFlatMatchesTree();
}

// ---- mask navigation ----

TEST_F(LayerTreeTest, MaskNavigationFindsTheMasksOfEachItem) {
  // N0 with a mask and a transparent mask-only mask, N3 without, N4 with one opaque mask.
  AddItem(FList, "N0");
  AddItem(FList, "M1", TLayerMask::lmMask);
  AddItem(FList, "M2", TLayerMask::lmMaskOnly).SetTransparent(true);
  AddItem(FList, "N3");
  AddItem(FList, "N4");
  AddItem(FList, "M5", TLayerMask::lmMask);

  // An index of -1 means there is no such item.
  struct TCase {
    std::int32_t Index, NextMask, MaskCount, MaskParent, NextNormal;
    bool ActiveMask, MaskOnlyMask;
  };
  // Masks belong to the nearest normal item above them. Asked at M1, the answers cover the masks
  // below it, so the transparent M2 still makes it active. N4 has a mask but no active one,
  // because M5 is opaque.
  const TCase cases[] = {
      {0, 1, 2, 0, 3, true, true},     {1, 2, 0, 0, 3, true, true},     {2, -1, 0, 0, 3, false, false},
      {3, -1, 0, 3, 4, false, false},  {4, 5, 1, 4, -1, false, false}, {5, -1, 0, 4, -1, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Index);
    EXPECT_EQ(FList.GetNextMaskLayer(c.Index), c.NextMask);
    EXPECT_EQ(FList.GetMaskCount(c.Index), c.MaskCount);
    EXPECT_EQ(FList.GetMaskParent(c.Index), c.MaskParent);
    EXPECT_EQ(FList.GetNextNormalItem(c.Index), c.NextNormal);
    EXPECT_EQ(FList.HasActiveMask(c.Index), c.ActiveMask);
    std::int32_t maskIndex = -1;
    EXPECT_EQ(FList.HasMaskOnlyMask(c.Index, maskIndex), c.MaskOnlyMask);
    // The index is compared only when a mask was found; items 0 and 1 both lead to M2.
    if (c.MaskOnlyMask) {
      EXPECT_EQ(maskIndex, 2);
    }
    // The item's own questions must agree with those put to its list, and a normal item is its own
    // mask parent.
    TLayerItem& item = FList.GetItem(c.Index);
    EXPECT_EQ(item.GetMaskParent(), &FList.GetItem(c.MaskParent));
    EXPECT_EQ(item.HasActiveMask(), c.ActiveMask);
    EXPECT_EQ(item.HasMaskOnlyMask(), c.MaskOnlyMask);
  }
  // GetNormalItem turns a count over normal items into a list index: the second one, 1, is N3 at
  // 3. Past the last it gives -1.
  EXPECT_EQ(FList.GetNormalItemCount(), 3);
  EXPECT_EQ(FList.GetNormalItem(0), 0);
  EXPECT_EQ(FList.GetNormalItem(1), 3);
  EXPECT_EQ(FList.GetNormalItem(2), 4);
  EXPECT_EQ(FList.GetNormalItem(3), -1);
  EXPECT_EQ(FList.GetNormalItem(4), -1);

  TLayerItemList empty(&FDocument);
  EXPECT_EQ(empty.GetNormalItemCount(), 0);
  // An item that is in no list has no neighbours to search, so it gets null and false.
  auto loose = std::make_unique<TTestLayerItem>(&FDocument);
  EXPECT_EQ(loose->GetMaskParent(), nullptr);
  EXPECT_FALSE(loose->HasActiveMask());
}

// ---- what the merge engines ask of a stack ----

struct TStackItem {
  // The cases fill these members by position, so their order matters. The defaults describe a
  // visible, fully opaque normal item.
  const char* Caption;
  bool Visible = true;
  TLayerMask Mask = TLayerMask::lmNormal;
  bool Transparent = false;
  std::int32_t Opacity = 100;
  TMergeMode MergeMode = TMergeMode::mmNormal;
};

class LayerStack : public LayerTreeTest {
 protected:
  // Clearing first lets one test build several stacks in turn. The first entry becomes index 0,
  // the top of the stack.
  void Build(const std::vector<TStackItem>& items) {
    FList.Clear();
    for (const TStackItem& s : items) {
      TTestLayerItem& item = AddItem(FList, s.Caption, s.Mask);
      item.SetVisible(s.Visible);
      item.SetTransparent(s.Transparent);
      item.Opacity().SetValue(s.Opacity);
      item.MergeMode().SetValue(static_cast<std::int32_t>(s.MergeMode));
    }
  }
};

TEST_F(LayerStack, TheBackgroundIsTheBottomMostVisibleItemThatIsNoMask) {
  EXPECT_EQ(FList.GetBackgroundLayer(), -1);
  Build({{"A"}});
  EXPECT_EQ(FList.GetBackgroundLayer(), 0);
  // The search passes over the mask C and the hidden B from the bottom up and ends at A.
  Build({{"A"}, {"B", false}, {"C", true, TLayerMask::lmMask}});
  EXPECT_EQ(FList.GetBackgroundLayer(), 0);
  Build({{"A", false}, {"B"}, {"C", false}});
  EXPECT_EQ(FList.GetBackgroundLayer(), 1);
}

TEST_F(LayerStack, TheTopMostOpaqueItemCoversEverythingBelowIt) {
  EXPECT_EQ(FList.GetTopMostOpaqueLayer(), -1);
  struct TCase {
    const char* Name;
    std::vector<TStackItem> Items;
    std::int32_t Expected;
  };
  // An item must be visible, opaque, at 100 percent and in normal mode to cover what is below. A
  // transparent mask on A also lets the lower items through; the mask at 1 is itself no candidate,
  // so the answer is B at 2.
  const TCase cases[] = {
      {"opaque top", {{"A"}, {"B"}}, 0},
      {"transparent top", {{"A", true, TLayerMask::lmNormal, true}, {"B"}}, 1},
      {"hidden top", {{"A", false}, {"B"}}, 1},
      {"top at 99 percent", {{"A", true, TLayerMask::lmNormal, false, 99}, {"B"}}, 1},
      {"top multiplies", {{"A", true, TLayerMask::lmNormal, false, 100, TMergeMode::mmMultiply}, {"B"}}, 1},
      {"top with an active mask", {{"A"}, {"M", true, TLayerMask::lmMask, true}, {"B"}}, 2},
      {"top with an opaque mask", {{"A"}, {"M", true, TLayerMask::lmMask, false}, {"B"}}, 0},
      {"nothing opaque", {{"A", false}, {"B", true, TLayerMask::lmNormal, true}}, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Build(c.Items);
    EXPECT_EQ(FList.GetTopMostOpaqueLayer(), c.Expected);
  }
}

TEST_F(LayerTree, TheTypedViewTellsGroupsFromOtherItems) {
  BuildTree();
  const TLayerRefList& all = FList.All();
  EXPECT_TRUE(all.IsGroup(1));
  EXPECT_EQ(all.GetGroup(1), FGroup);
  EXPECT_FALSE(all.IsGroup(2));
  // Test items are no layers.
  std::int32_t index = -1;
  // The index is moved on by the call: it starts before the first entry and ends at the count when
  // no layer is found.
  EXPECT_FALSE(all.GetNextLayer(index));
  EXPECT_EQ(index, all.Count());
  EXPECT_EQ(all.GetLayer(0), nullptr);
  EXPECT_EQ(all.IndexOf(FGroup), 1);
  EXPECT_EQ(all.IndexOf(nullptr), -1);
}

}  // namespace
}  // namespace zt::testing
