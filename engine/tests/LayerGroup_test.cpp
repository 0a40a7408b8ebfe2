// Groups and the reading of item sections: "group" sections with nested items written, read and written again to
// the same text, lists of sections read into lists of another length, the failures of bad sections, animation
// recording while items are created, progress; the visitors' walks and the merge-mode names.

#include "engine/LayerGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/merge/MergeModeNames.h"
#include "engine/fuzz/LayerListFuzzTarget.h"
#include "engine/tests/LayerTreeFixture.h"
#include "foundation/tests/support/CorpusReplay.h"
#include "values/AnimatedOrdinal.h"

namespace zt::testing {
namespace {

// Most tests build a tree in FList or read one from text, then compare it as text: Save writes the
// sections, Load reads them, and Tree shows each group's items in brackets after its caption.
// All() lists the same tree flat, each group before its items, and ExpectFlatMatchesTree checks
// that the two views agree after loading, copying or a failed read. The later tests walk the tree
// with enumerators, whose VisitGroup answer decides whether a group's items are visited. The last
// ones check the merge-mode names and replay a fuzz corpus.
TEST_F(LayerTreeTest, ANewGroupPassesThroughIsExpandedAndEmpty) {
  TLayerGroup& group = AddGroup(FList, "G");
  EXPECT_EQ(group.MergeModeValue(), TMergeMode::mmPassThrough);
  EXPECT_EQ(group.MergeMode().Value(), 0);
  EXPECT_TRUE(group.Expanded());
  EXPECT_EQ(group.Items().Count(), 0);
  EXPECT_EQ(group.AsGroup(), &group);
  EXPECT_EQ(group.AsLayer(), nullptr);
  EXPECT_EQ(group.Items().Owner(), &group);

  std::vector<std::string> reports;
  group.OnUpdate = [&](TLayerItem*, TLayerHistoryFlags, const std::string&) { reports.push_back("update"); };
  group.SetExpanded(false);
  // The second call changes nothing and so must not report: one update in all.
  group.SetExpanded(false);
  EXPECT_EQ(reports.size(), 1u);
}

// A tree of every kind of item and setting, its text, and the text read back.
class GroupSections : public LayerTreeTest {
 protected:
  // Gives the items settings that differ from one another, so that one lost or read into the wrong
  // item shows up when the text is compared. There are nine items: four at the top, three in Outer
  // and two in Inner.
  void BuildTree() {
    TTestLayerItem& top = AddItem(FList, "Top");
    top.Opacity().SetValue(80);
    AddItem(FList, "Top mask", TLayerMask::lmMaskOnly).SetTransparent(true);
    TLayerGroup& outer = AddGroup(FList, "Outer");
    outer.MergeMode().SetValue(static_cast<std::int32_t>(TMergeMode::mmScreen));
    outer.SetExpanded(false);
    AddItem(outer.Items(), "In outer").SetVisible(false);
    TLayerGroup& inner = AddGroup(outer.Items(), "Inner");
    inner.SetEditable(false);
    inner.SetSelected(true);
    AddItem(inner.Items(), "Deep").MergeMode().SetValue(static_cast<std::int32_t>(TMergeMode::mmHSLAddition));
    AddItem(inner.Items(), "Deep mask", TLayerMask::lmMask);
    AddGroup(outer.Items(), "Empty");
    AddItem(FList, "Bottom");
    // Animated: the opacity over frames 1..3, the merge mode from darken to lighten.
    dynamic_cast<IAnimatedObject&>(FList.GetItem(3).Opacity()).SetText("10@#0LL90@#320");
    dynamic_cast<IAnimatedObject&>(inner.MergeMode()).SetText("darken@#0LLlighten@#160");
  }
  // Only the top level is counted here, because the number of nested sections stands in the items
  // entry of each group.
  static constexpr std::int32_t kTopLevelItems = 4;
  static constexpr const char* kTreeText = "Top Top mask Outer(In outer Inner(Deep Deep mask) Empty()) Bottom";
};

TEST_F(GroupSections, ATreeIsWrittenReadAndWrittenAgainToTheSameText) {
  BuildTree();
  const std::string written = Save(FList);
  // The 3 counts the direct items In outer, Inner and Empty, but not the two inside Inner. The
  // expanded entry appears because Outer is collapsed; the text of the expanded group Empty below
  // has none.
  EXPECT_NE(written.find("group:\n  caption=\"Outer\" opacity=100 selected=no mergemode=screen expanded=no\n  items=3\n"),
            std::string::npos)
      << written;
  // A group that passes through says so.
  EXPECT_NE(written.find("group:\n  caption=\"Empty\" opacity=100 selected=no mergemode=passthrough\n  items=0\n"),
            std::string::npos)
      << written;

  // Into a fresh document.
  TAnimationController controller;
  // The order of these declarations matters: the listener and the list hold on to the document,
  // and the document to the controller, so each must be destroyed before what it uses.
  TAnimationContainer document(&controller);
  TTestLoadListener listener(&document);
  TLayerList list(&document);
  TParReader reader(*TEntryStream::CreateFromContents(written));
  reader.ReadSetting();
  // The count passed is that of the top-level sections, four, although nine items come out of the
  // text.
  list.LoadFromPar(reader, kTopLevelItems, listener, nullptr);
  EXPECT_EQ(Tree(list), kTreeText);
  EXPECT_EQ(Save(list), written);
  EXPECT_EQ(listener.CreatedCount(), 9);
  const TLayerGroup& outer = *list.GetItem(2).AsGroup();
  EXPECT_FALSE(outer.Expanded());
  EXPECT_EQ(outer.MergeModeValue(), TMergeMode::mmScreen);
  EXPECT_FALSE(outer.Items().GetItem(1).Editable());
  EXPECT_EQ(list.All().Count(), 9);
  EXPECT_EQ(list.All().GetItem(6).Caption(), "Deep mask");
  // Depth first, the flat list runs Top 0, Top mask 1, Outer 2, In outer 3, Inner 4, Deep 5, Deep
  // mask 6.
  EXPECT_EQ(list.All().GetItem(6).AbsoluteIndex(), 6);

  // Into the same list again: every item is reused.
  const std::int32_t created = FListener.CreatedCount();
  Load(FList, written, kTopLevelItems);
  EXPECT_EQ(FListener.CreatedCount(), created);
  EXPECT_EQ(Save(FList), written);
  ExpectFlatMatchesTree();

  // Without the user interface's state, and with every animated value at the current frame only.
  TParWriter writer;
  writer.SetAnimating(true);
  FList.SaveToPar(writer, {});
  writer.WriteEnd();
  const std::string frame = writer.GetRawText();
  // The full text above has selected= even for groups that are not selected, so its absence here
  // comes from the empty options.
  EXPECT_EQ(frame.find("selected="), std::string::npos);
  // BuildTree gave Bottom's opacity and Inner's merge mode keys written with this mark; a writer
  // that kept them would be caught here.
  EXPECT_EQ(frame.find("@#"), std::string::npos);
}

TEST_F(GroupSections, AGroupCopiesAnotherWithItsWholeSubtree) {
  BuildTree();
  TLayerGroup& source = *FList.GetItem(2).AsGroup();
  TLayerGroup& copy = AddGroup(FList, "Copy");
  // This item must be gone after the copy: CopyFrom replaces the items of the target and does not
  // append to them.
  AddItem(copy.Items(), "Replaced");
  copy.CopyFrom(source);
  EXPECT_EQ(Tree(copy.Items()), "In outer Inner(Deep Deep mask) Empty()");
  // The caption is copied with the other settings, so the group named Copy is now called Outer as
  // well.
  EXPECT_EQ(copy.Caption(), "Outer");
  EXPECT_FALSE(copy.Expanded());
  EXPECT_EQ(copy.MergeModeValue(), TMergeMode::mmScreen);
  ExpectFlatMatchesTree();
}

// These values for missing entries differ from those of a group made in code, which passes
// through. A saved group therefore has to name its passthrough mode, or it would come back as
// normal.
TEST_F(GroupSections, ASectionWithoutOpacityOrMergeModeGetsFiftyAndNormal) {
  Load(FList, "group:\n  items=0\n", 1);
  TLayerItem& group = FList.GetItem(0);
  EXPECT_EQ(group.OpacityValue(), 50);
  EXPECT_EQ(group.MergeModeValue(), TMergeMode::mmNormal);
  EXPECT_EQ(group.Caption(), "");
}

TEST_F(GroupSections, ListsOfSectionsReuseReplaceCreateAndDeleteItems) {
  // Five items into two sections: a group and an item.
  const std::string two = "group:\n  caption=\"G\" items=0\nitem:\n  caption=\"I\"\n";
  AddItem(FList, "1");
  AddGroup(FList, "2");
  AddItem(FList, "3");
  AddItem(FList, "4");
  AddItem(FList, "5");
  Load(FList, two, 2);
  // Item "1" cannot read a group section: a new group goes before it, and "1" reads the item section.
  EXPECT_EQ(Tree(FList), "G() I");
  // The single creation is G. The old items 2 to 5 find no section left for them and are deleted.
  EXPECT_EQ(FListener.CreatedCount(), 1);
  ExpectFlatMatchesTree();

  // Two into five: three are created.
  const std::string five = two + "item:\n  caption=\"J\"\ngroup:\n  caption=\"H\" items=1\nitem:\n  caption=\"K\"\n"
                                 "item:\n  caption=\"L\"\n";
  Load(FList, five, 5);
  EXPECT_EQ(Tree(FList), "G() I J H(K) L");
  EXPECT_EQ(FListener.CreatedCount(), 1 + 4);
  ExpectFlatMatchesTree();

  // Zero sections empty the list.
  Load(FList, "", 0);
  EXPECT_EQ(FList.Count(), 0);
  EXPECT_EQ(FList.All().Count(), 0);
}

TEST_F(GroupSections, AGroupOfAnItemAndAnEmptyGroup) {
  // The count passed is 1 because G alone is at the top; its own items=2 makes it read the other
  // two sections.
  Load(FList, "group:\n  caption=\"G\" items=2\nitem:\n  caption=\"A\"\ngroup:\n  caption=\"E\" items=0\n", 1);
  EXPECT_EQ(Tree(FList), "G(A E())");
  // Flat gives each caption followed by its index in the flat list.
  EXPECT_EQ(Flat(), "G0 A1 E2");
}

TEST_F(GroupSections, BadSectionsAreRefusedAndKeepWhatWasRead) {
  // Each text breaks one rule: the item count is missing, negative or no number, expanded is
  // neither yes nor no, three items are promised and two follow, or a section of an unknown kind
  // stands inside a group or at the top.
  const std::string cases[] = {
      "group:\n  caption=\"no items\"\n",
      "group:\n  items=-1\n",
      "group:\n  items=two\n",
      "group:\n  items=1 expanded=perhaps\n",
      "group:\n  items=3\nitem:\n  caption=\"A\"\nitem:\n  caption=\"B\"\n",
      "group:\n  items=1\nlayer3d:\n  caption=\"A\"\n",
      "shape:\n  items=0\n",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    FList.Clear();
    EXPECT_THROW(Load(FList, text, 1), EInvalidParFile);
    // Items read before the failure stay in the tree, so the flat list must contain them too.
    ExpectFlatMatchesTree();
  }
  // The group read its first two items before the text ran out; its bracket is closed again.
  FList.Clear();
  EXPECT_THROW(Load(FList, cases[4], 1), EInvalidParFile);
  // The section has no caption entry, so nothing stands before the bracket.
  EXPECT_EQ(Tree(FList), "(A B)");
  // If the exception had left the group's update bracket open, the caption change below would not
  // be reported.
  bool reported = false;
  FList.GetItem(0).OnUpdate = [&](TLayerItem*, TLayerHistoryFlags, const std::string&) { reported = true; };
  FList.GetItem(0).SetCaption("after");
  EXPECT_TRUE(reported);
}

TEST_F(GroupSections, GroupsNestedDeeperThanAnyUserNestsThemAreRefused) {
  // Builds depth groups of one item each around an empty one, so depth + 1 levels: nested(2) has
  // three group headings.
  const auto nested = [](std::int32_t depth) {
    std::string text;
    for (std::int32_t i = 0; i < depth; ++i) text += "group:\n  items=1\n";
    return text + "group:\n  items=0\n";
  };
  // The subtraction allows for the innermost group: this text has exactly kMaxNestingDepth groups
  // and is accepted, while the one further down has one more and is refused.
  Load(FList, nested(TLayerGroup::kMaxNestingDepth - 1), 1);
  EXPECT_EQ(FList.All().Count(), TLayerGroup::kMaxNestingDepth);
  FList.Clear();
  EXPECT_THROW(Load(FList, nested(TLayerGroup::kMaxNestingDepth), 1), EInvalidParFile);
}

TEST_F(GroupSections, RecordingIsSuspendedWhileNewItemsReadTheirSections) {
  FController.SetFrameCount(10);
  FController.SetAnimating(true);
  std::vector<bool> recording;
  // The progress calls come from within the load, which makes them a way to see the recording
  // state while sections are being read.
  const auto progress = [&](TObject*, std::int32_t) { recording.push_back(FController.IsRecording()); };
  const std::string text = "item:\n  caption=\"A\" opacity=40\n";
  Load(FList, text, 1, progress);
  // One section brings two progress calls, and both fall within the suspension because the list
  // was empty and the item is new.
  EXPECT_EQ(recording, (std::vector<bool>{false, false}));
  EXPECT_TRUE(FController.IsRecording());
  // An item that is reused records as any edit does.
  recording.clear();
  Load(FList, text, 1, progress);
  EXPECT_EQ(recording, (std::vector<bool>{true, true}));

  FList.Clear();
  // The group is new, so recording is suspended when the text runs out. The suspension must be
  // undone on the way of the exception too, or later edits would no longer be recorded.
  EXPECT_THROW(Load(FList, "group:\n  items=1\n", 1), EInvalidParFile);
  EXPECT_TRUE(FController.IsRecording());
}

TEST_F(GroupSections, ProgressRunsOverAllSections) {
  std::vector<std::int32_t> percents;
  Load(FList, "item:\n  caption=\"A\"\nitem:\n  caption=\"B\"\n", 2,
       [&](TObject* sender, std::int32_t percent) {
         EXPECT_EQ(sender, &FList);
         percents.push_back(percent);
       });
  // Progress is reported before and after each section: 0 and 50 for the first, 50 and 100 for the
  // second, hence the repeated 50.
  EXPECT_EQ(percents, (std::vector<std::int32_t>{0, 50, 50, 100}));
}

// ---- visitors ----

// Records the captions of what reaches VisitGroup (every item that is no layer); descends unless told not to.
class TRecordingEnumerator : public TLayerEnumerator {
 public:
  TRecordingEnumerator(TLayerEnumOptions options, std::string skip = {})
      : TLayerEnumerator(options), FSkip(std::move(skip)) {}
  std::string Visited;

 protected:
  // The caption is noted before the answer is given, so a group that is skipped still appears in
  // Visited; returning false only keeps the walk out of its items.
  bool VisitGroup(TLayerItem& item) override {
    Visited += item.Caption() + " ";
    return item.Caption() != FSkip;
  }

 private:
  std::string FSkip;
};

class LayerVisitors : public LayerTreeTest {
 protected:
  // Builds A G(B H(C)) D. The tests address these items by flat index: A 0, G 1, B 2, H 3, C 4, D
  // 5.
  LayerVisitors() {
    AddItem(FList, "A");
    TLayerGroup& g = AddGroup(FList, "G");
    AddItem(g.Items(), "B");
    TLayerGroup& h = AddGroup(g.Items(), "H");
    AddItem(h.Items(), "C");
    AddItem(FList, "D");
  }
};

TEST_F(LayerVisitors, EditableOnlyWalksSkipNonEditableGroupsWithAllTheirItems) {
  TRecordingEnumerator all({});
  FList.Enumerate(all);
  EXPECT_EQ(all.Visited, "A G B H C D ");

  FList.All().GetItem(1).SetEditable(false);  // G; B, H and C stay editable
  FList.All().GetItem(5).SetEditable(false);  // D
  TRecordingEnumerator editable({TLayerEnumOption::leEditableOnly});
  FList.Enumerate(editable);
  EXPECT_EQ(editable.Visited, "A ");
  TRecordingEnumerator again({});
  FList.Enumerate(again);
  EXPECT_EQ(again.Visited, "A G B H C D ");

  // H itself is visited and only C, its one item, is left out; the walk then goes on with D.
  TRecordingEnumerator notIntoH({}, "H");
  FList.Enumerate(notIntoH);
  EXPECT_EQ(notIntoH.Visited, "A G B H D ");
}

TEST_F(LayerVisitors, QueriesFoldTheAnswersOfEveryItem) {
  bool editable = true;
  TLayerItemList empty(&FDocument);
  // The constructor already sets the variable to false, before any walk. This lets the test use
  // one variable for several queries, and an empty list answers false.
  TLayerQueryEditable none(editable);
  EXPECT_FALSE(editable);
  empty.Enumerate(none);
  EXPECT_FALSE(editable);

  TLayerQueryEditable any(editable);
  FList.Enumerate(any);
  EXPECT_TRUE(editable);
  // Groups answer too, also those that an editable-only walk would skip.
  for (std::int32_t i = 0; i < FList.All().Count(); ++i) FList.All().GetItem(i).SetEditable(i == 4);
  TLayerQueryEditable inside(editable);
  FList.Enumerate(inside);
  EXPECT_TRUE(editable);
  FList.All().GetItem(4).SetEditable(false);
  TLayerQueryEditable noneLeft(editable);
  FList.Enumerate(noneLeft);
  EXPECT_FALSE(editable);
}

TEST_F(LayerVisitors, ActionsResizeAndCollectEveryItem) {
  TLayerResizeAction resize(320, 200);
  FList.Enumerate(resize);
  std::vector<TLayerItem*> items;
  // The action appends to the caller's vector, in the order of the flat list, as the loop below
  // checks.
  TLayerEnumAction collect(items);
  FList.Enumerate(collect);
  ASSERT_EQ(items.size(), 6u);
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i], &FList.All().GetItem(static_cast<std::int32_t>(i)));
    EXPECT_EQ(items[i]->Width(), 320);
    EXPECT_EQ(items[i]->Height(), 200);
  }
  // Index 4 is C, made by AddItem and not a group, which is what makes the cast valid. Two levels
  // down, it must still be resized exactly once.
  EXPECT_EQ(static_cast<TTestLayerItem*>(items[4])->ResizedCount(), 1);
}

TEST(MergeModeNames, LayersOfferNineteenModesAndGroupsPassThroughBeforeThem) {
  const std::vector<std::string> layer = SplitCommaText(MergeModeDisplayNames());
  ASSERT_EQ(layer.size(), 19u);
  EXPECT_EQ(layer.front(), "Normal");
  EXPECT_EQ(layer[4], "Soft Light");
  EXPECT_EQ(layer[15], "HSL Addition");
  EXPECT_EQ(layer.back(), "Blue");
  const std::vector<std::string> group = SplitCommaText(GroupMergeModeNames());
  // The group list has one entry more than the 19 of the layers, so a layer's mode at place n
  // stands at n + 1: Soft Light is at 4 there and at 5 here.
  ASSERT_EQ(group.size(), static_cast<std::size_t>(kMergeModeCount));
  EXPECT_EQ(group.front(), "Pass Through");
  EXPECT_EQ(std::vector<std::string>(group.begin() + 1, group.end()), layer);
}

TEST(LayerListFuzzReplay, CorpusRunsCleanly) {
  // The replay returns a text that must be empty; if it is not, the failed comparison prints it.
  EXPECT_EQ(test::ReplayCorpus("engine/fuzz/layers-corpus", FuzzLayerLists), "");
}

}  // namespace
}  // namespace zt::testing
