// The Timeline's tree over tools/tests/data/Timeline.zpr: the rows of every kind of node, how they follow changes of
// the document (nodes kept while the kind at their place stays, made only when asked for), and the selection of
// rows and keys, which finds keys by their serials, never by their address.

#include "foundation/tests/support/FreedBlockReuse.h"
#include "tools/animation/TimelineTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Layer.h"
#include "engine/LayerGroup.h"
#include "formula/parameters/Params.h"
#include "layers/Formula.h"
#include "layers/Mapping.h"
#include "tools/tests/AdapterFixture.h"
#include "tools/tests/support/ToolTestDocument.h"
#include "values/Animation.h"

namespace zt {
namespace {

using Selected = TTimelineNodeSelected;

class TimelineTree : public test::ToolDocumentFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    OpenDocument(std::string(ZT_TEST_DATA) + "/Timeline.zpr", "Timeline_Layers");
    if (HasFatalFailure()) return;
    root.Update(&Fractal());
  }

  TCustomFractal& Fractal() const { return FForm->Fractal(); }
  TLayer& KeysLayer() const { return *Fractal().Items().GetItem(0).AsLayer(); }

  // The node at a path of child indexes from the root.
  TTimelineNode& At(std::initializer_list<int> path) {
    TTimelineNode* node = &root;
    for (const int index : path) {
      node = node->GetNode(index);
      if (node == nullptr) throw std::out_of_range("no node at that path");
    }
    return *node;
  }
  // The magnification's row (five keys).
  TKeysTimelineNode& Magnification() { return dynamic_cast<TKeysTimelineNode&>(At({0, 2, 1})); }

  // Node's row and those below it down to Levels more levels, one a line, indented by depth: the caption, the
  // image, what a value row offers, and the range when it is not empty.
  static void Dump(TTimelineNode& node, int depth, int levels, std::ostringstream& out) {
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << node.Caption() << " #" << node.ImageIndex();
    if (node.IsBool()) out << " bool";
    if (const auto* names = node.EnumStrings())
      out << " enum " << node.EnumStart() << ".." << names->front() << "," << names->back() << "/" << names->size();
    const IAnimatedRange* range = node.Range();
    if (range != nullptr && const_cast<IAnimatedRange*>(range)->GetEndFrame() >= 1)
      out << " [" << const_cast<IAnimatedRange*>(range)->GetBeginFrame() << ".."
          << const_cast<IAnimatedRange*>(range)->GetEndFrame() << "]";
    out << "\n";
    if (levels > 0)
      for (int i = 0; i < node.Count(); ++i) Dump(*node.GetNode(i), depth + 1, levels - 1, out);
  }
  static std::string Rows(TTimelineNode& node, int levels) {
    std::ostringstream out;
    Dump(node, 0, levels, out);
    return out.str();
  }

  TFractalTimelineNode root;
};

TEST_F(TimelineTree, RowsOfEveryKind) {
  EXPECT_EQ(Rows(root, 1),
            "Timeline Layers #12 [1..61]\n"
            "  Keys #37 [1..61]\n"
            "  Cutout #37\n"
            "  Pair #37\n");
  EXPECT_EQ(Rows(At({2}), 1),
            "Pair #37\n"
            "  Merge Mode #87 enum 0..Pass Through,Blue/20\n"
            "  Opacity #87\n"
            "  Inner #37\n");
  // The transformation's keys lie below the mapping, not in its list: the Mapping row has no range of its own.
  EXPECT_EQ(Rows(At({0}), 9),
            "Keys #37 [1..61]\n"
            "  Merge Mode #87 enum 1..Normal,Blue/19\n"
            "  Opacity #87 [10..40]\n"
            "  Location #45 [1..41]\n"
            "    Center #87\n"
            "    Magnification #87 [1..41]\n"
            "    Rotation Angle #87\n"
            "    Stretch (X/Y) #87\n"
            "    Skew Angle #87\n"
            "  Mapping #89\n"
            "    Shift #41 [1..11]\n"
            "      Solid Color #87\n"
            "      Offset #88 [1..11]\n"
            "  Formula: Mixed #42 [1..21]\n"
            "    Periodicity Checking #87 enum 0..Off,Rough/4\n"
            "    Maximum Iterations #87\n"
            "    Scale #88 [1..6]\n"
            "    Count #88\n"
            "    Mode #88 enum 0..Fast,Exact/3\n"
            "    Wide #88 bool\n"
            "    Shape #88 [1..21]\n"
            "      Radius #88 [1..21]\n"
            "  Inside: (None) #43\n"
            "    Color Density #87\n"
            "    Transfer Function #87 enum 0..None,ArcTan/10\n"
            "    Solid Color #87\n"
            "    Gradient Offset #87\n"
            "    Repeat Gradient #87 bool\n"
            "  Outside: (None) #43\n"
            "    Color Density #87\n"
            "    Transfer Function #87 enum 0..None,ArcTan/10\n"
            "    Solid Color #87\n"
            "    Gradient Offset #87\n"
            "    Repeat Gradient #87 bool\n"
            "  Gradient #13 [1..61]\n"
            "    Color #90 [1..61]\n"
            "      Rotation #87 [1..61]\n"
            "      Control Point 2 #92 [1..11]\n"
            "        Color #87 [1..11]\n"
            "        Position #87\n"
            "      Control Point 1 #92\n"
            "        Color #87\n"
            "        Position #87\n"
            "    Opacity #91\n"
            "      Rotation #87\n"
            "      Control Point 1 #92\n"
            "        Opacity #87\n"
            "        Position #87\n");
}

TEST_F(TimelineTree, WithoutADocumentTheRootIsEmpty) {
  root.Update(nullptr);
  EXPECT_EQ(root.Caption(), "");
  EXPECT_EQ(root.Count(), 0);
  EXPECT_EQ(root.Range(), nullptr);
}

TEST_F(TimelineTree, ALayerThatStaysKeepsItsNodeAndSelectionAGroupInItsPlaceGetsANewNode) {
  TTimelineNode* keys = &At({0});
  TTimelineNode* cutout = &At({1});
  keys->SetSelected(Selected::tsRange);
  cutout->SetSelected(Selected::tsRange);
  const std::uint64_t cutoutSerial = cutout->Serial();

  Fractal().Items().Delete(1);
  std::unique_ptr<TLayerGroup> group = Fractal().NewGroup();
  TLayerGroup& made = *group;
  Fractal().Items().Insert(1, std::move(group));
  made.EndUpdate();
  root.Update(&Fractal());

  EXPECT_EQ(&At({0}), keys);
  EXPECT_EQ(At({0}).Selected(), Selected::tsRange);
  TTimelineNode& replaced = At({1});
  EXPECT_NE(dynamic_cast<TGroupTimelineNode*>(&replaced), nullptr);
  EXPECT_NE(replaced.Serial(), cutoutSerial);
  EXPECT_EQ(replaced.Selected(), Selected::tsNone);
}

TEST_F(TimelineTree, SelectingKeys) {
  TKeysTimelineNode& row = Magnification();
  ASSERT_EQ(row.Animated()->KeyCount(), 5);
  row.SetKeySelected(1, true);
  EXPECT_EQ(row.Selected(), Selected::tsKeys);
  EXPECT_EQ(row.SelectedKeyCount(), 1);
  EXPECT_TRUE(row.KeySelected(1));
  EXPECT_FALSE(row.KeySelected(0));
  EXPECT_FALSE(row.KeySelected(5));
  row.SetKeySelected(1, false);
  EXPECT_EQ(row.Selected(), Selected::tsNone);
  EXPECT_EQ(row.SelectedKeyCount(), 0);

  // tsKeys is reached only by selecting keys.
  row.SetSelected(Selected::tsRange);
  row.SetSelected(Selected::tsKeys);
  EXPECT_EQ(row.Selected(), Selected::tsNone);
  row.SetKeySelected(3, true);
  row.SetKeySelected(4, true);
  row.SetSelected(Selected::tsKeys);
  EXPECT_EQ(row.SelectedKeyCount(), 2) << "the same state changes nothing";
  row.SetSelected(Selected::tsRange);
  EXPECT_EQ(row.SelectedKeyCount(), 0);
  EXPECT_FALSE(row.KeySelected(3));
}

TEST_F(TimelineTree, SelectedKeysFollowTheirKeysAndARowWhoseKeysWentIsSelectedWhole) {
  TKeysTimelineNode& row = Magnification();
  IAnimatedObject& value = *row.Animated();
  row.SetKeySelected(1, true);
  row.SetKeySelected(3, true);
  value.DeleteKey(0);
  root.Update(&Fractal());
  EXPECT_EQ(row.Selected(), Selected::tsKeys);
  EXPECT_TRUE(row.KeySelected(0));
  EXPECT_TRUE(row.KeySelected(2));
  EXPECT_EQ(row.SelectedKeyCount(), 2);

  value.DeleteKey(2);
  value.DeleteKey(0);
  root.Update(&Fractal());
  EXPECT_EQ(row.Selected(), Selected::tsRange);
  EXPECT_EQ(row.SelectedKeyCount(), 0);
}

TEST_F(TimelineTree, ANewKeyInTheMemoryOfADeletedSelectedKeyIsNotSelected) {
  TKeysTimelineNode& row = Magnification();
  IAnimatedObject& value = *row.Animated();
  row.SetKeySelected(4, true);
  [[maybe_unused]] const auto freed = reinterpret_cast<std::uintptr_t>(value.Key(4));
  const test::TFreedBlockReuse reuse(value.Key(4));
  value.DeleteKey(4);
  int made = value.InsertKey(50);
  // Depending on the timing of the calculation the deletion restarted, the insertion can borrow the freed block for
  // something of its own before it makes the key and give it back after; the next key made then gets it.
  for (int frame = 51; reinterpret_cast<std::uintptr_t>(value.Key(made)) != freed && frame < 60; ++frame)
    made = value.InsertKey(frame);
#ifndef ZT_SANITIZED_BUILD  // the sanitizer keeps freed blocks back
  ASSERT_EQ(reinterpret_cast<std::uintptr_t>(value.Key(made)), freed) << "no new key took the freed memory";
#endif
  root.Update(&Fractal());
  EXPECT_EQ(row.Selected(), Selected::tsRange);
  EXPECT_FALSE(row.KeySelected(made));
}

TEST_F(TimelineTree, ParameterRowsAgreeWithAPlainWalkOfTheList) {
  TParamList& list = KeysLayer().Formula().Params();
  const auto walk = [&](int nodeIndex) {
    for (int i = 0; i < list.Count(); ++i) {
      const TParam& param = list.GetParam(i);
      if (param.Visible() && param.Specifier() != tyHeading && nodeIndex-- == 0) return i;
    }
    return -1;
  };
  std::mt19937 random(88);
  for (int round = 0; round < 8; ++round) {
    for (int i = 0; i < list.Count(); ++i) list.GetParam(i).SetVisible(random() % 3 != 0);
    root.Update(&Fractal());
    auto& formula = dynamic_cast<TFormulaTimelineNode&>(At({0, 4}));
    const int rows = formula.Count() - formula.StaticCount();
    for (int ask = 0; ask < 12; ++ask) {
      const int index = static_cast<int>(random() % static_cast<unsigned>(rows + 1));
      ASSERT_EQ(formula.ParamIndexOf(index), walk(index)) << "round " << round << " row " << index;
      ASSERT_EQ(formula.ParamIndexOf(index), walk(index)) << "asked again";
    }
  }
}

// (A document of 1000 layers is the benchmark's; 100 show the same here in a fraction of the time.)
TEST_F(TimelineTree, AnUpdateMakesNoNodeForRowsNeverAskedFor) {
  Fractal().BeginUpdate();
  for (int i = 0; i < 100; ++i) {
    std::unique_ptr<TLayer> owned = Fractal().NewLayer();
    TLayer& layer = *owned;
    layer.SetCaption("Layer " + std::to_string(i));
    Fractal().Items().Add(std::move(owned));
    layer.EndUpdate();
  }
  Fractal().EndUpdate();
  root.Update(&Fractal());
  ASSERT_EQ(root.Count(), 103);
  EXPECT_EQ(root.MadeDynamicCount(), 0);
  EXPECT_EQ(At({50}).Caption(), Fractal().Items().GetItem(50).Caption());
  root.Update(&Fractal());
  EXPECT_EQ(root.MadeDynamicCount(), 1);
}

}  // namespace
}  // namespace zt
