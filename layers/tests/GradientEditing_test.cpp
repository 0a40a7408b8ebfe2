// The gradient's editing operations: each one undo step (or, for selections, one change without a step), the
// selection moves, the values of the selected nodes with their sentinels, channels, the ranges of the random
// gradients, reversing, inverting and turning the opacity into colour.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "layers/Gradient.h"
#include "layers/tests/GradientTestFixture.h"

namespace zt {
namespace {

// Drives the gradient's colour and opacity groups through their public editing calls and checks
// node values, selection flags and the calls the fixture recorded. The constructor lays down a
// known gradient and empties that record, so a test sees only what its own edits cause. Undo steps
// and redraws arrive through TakeCalls, which hands over the recorded calls and clears them, while
// plain change notifications are counted in FChanges. A test that replaces the nodes or repeats
// edits in a loop therefore has to clear the record or the counter again before the step it
// measures.
class GradientEditing : public GradientTest {
 protected:
  GradientEditing() {
    // Four colour nodes and two opacity nodes, nothing selected.
    SetNodes({{0, Rgb(10, 20, 30)}, {100, Rgb(40, 50, 60)}, {200, Rgb(70, 80, 90)}, {300, Rgb(100, 110, 120)}},
             {{0, 255}, {200, 55}});
    Select({});
    FGradient.OnChange = [this](TGradient*) { ++FChanges; };
    FGradient.FinishUpdate();
    // Drops the calls made while the nodes were set up; otherwise the first comparison in a test
    // would find them in front of its own.
    TakeCalls();
  }

  // Writes the flag of every colour node, so nodes that are not in the set become deselected. It
  // addresses the colour group alone; tests select opacity nodes one by one.
  void Select(const std::set<int>& indexes) {
    for (int i = 0; i < FGradient.Color().Count(); ++i) FGradient.Color().GetItem(i).SetSelected(indexes.count(i) != 0);
  }
  std::set<int> Selection(const TGradientItems& group) const {
    std::set<int> selected;
    for (int i = 0; i < group.Count(); ++i)
      if (group.GetItem(i).Selected()) selected.insert(i);
    return selected;
  }
  // Keeps index order and does not sort, so a test can also see where a moved or mirrored node
  // ended up in the list.
  std::vector<int> Positions(const TGradientItems& group) const {
    std::vector<int> positions;
    for (int i = 0; i < group.Count(); ++i) positions.push_back(group.GetItem(i).VirtualPosition().Value());
    return positions;
  }
  // The packed colour holds red in its lowest byte: 0x0000FF is pure red, and 0x0700FF is red 255
  // with blue 7.
  static TColor ColorOf(const TGradientColorNode& node) { return RGBAToColor(node.Color().Value()); }

  int FChanges = 0;
};

TEST_F(GradientEditing, EveryEditIsOneUndoStepAndOneRedraw) {
  TGradientColorItems& color = FGradient.Color();
  const struct {
    std::string Name;
    std::function<void()> Edit;
    std::string Step;
  } cases[] = {
      {"invert", [&] { color.Invert(); }, "Invert Gradient"},
      {"reverse", [&] { color.Reverse(); }, "Reverse Gradient"},
      {"randomize", [&] { color.Randomize(); }, "Randomize Gradient"},
      {"randomize opacity", [&] { FGradient.Opacity().Randomize(); }, "Randomize Gradient"},
      {"bright", [&] { color.RandomizeBright(); }, "Randomize Gradient"},
      {"misty", [&] { color.RandomizeMisty(); }, "Randomize Gradient"},
      {"delete", [&] { Select({1, 2}); color.DeleteSelection(); }, "Delete Gradient Points"},
      {"colour", [&] { Select({1, 2}); color.SetSelectedColor(0x123456); }, "Adjust Gradient Point"},
      {"channel", [&] { Select({0, 3}); color.SetSelectedChannel(TGradientColorChannel::gcHue, 90); },
       "Adjust Gradient Point"},
      {"opacity", [&] { FGradient.Opacity().GetItem(1).SetSelected(true); FGradient.Opacity().SetSelectedOpacity(9); },
       "Adjust Gradient Point"},
      {"position", [&] { Select({1}); color.SetSelectedPosition(150); }, "Adjust Gradient Point"},
  };
  for (const auto& c : cases) {
    // Edits such as the deletion and the random gradients change the nodes themselves, so each
    // case starts again from the same four colour and two opacity nodes.
    SetNodes({{0, Rgb(10, 20, 30)}, {100, Rgb(40, 50, 60)}, {200, Rgb(70, 80, 90)}, {300, Rgb(100, 110, 120)}},
             {{0, 255}, {200, 55}});
    Select({});
    FGradient.FinishUpdate();
    TakeCalls();
    c.Edit();
    // The exact list also proves that the Select calls inside some of the edits record nothing of
    // their own.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"add " + c.Step, "redraw"})) << c.Name;
  }
  // Inverting twice is two steps; opacity to colour is one.
  color.Invert();
  // Two equal edits in a row must not merge into one step, although the second one restores the
  // first one's colours.
  color.Invert();
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"add Invert Gradient", "redraw", "add Invert Gradient", "redraw"}));
  FGradient.InitializeColorToOpacity();
  const std::vector<std::string> calls = TakeCalls();
  ASSERT_EQ(calls.size(), 2u);
  // Only the kind of call is checked here; the name of this step is left open.
  EXPECT_EQ(calls[0].rfind("add ", 0), 0u);
  EXPECT_EQ(calls[1], "redraw");
}

// With several nodes selected, SelectNext goes on from the last of them and SelectPrevious from
// the first: {1, 2} leads to 3 or to 0. With none selected they start at the first or the last
// node.
TEST_F(GradientEditing, SelectionMovesWrapAroundAndMakeNoUndoStep) {
  TGradientColorItems& color = FGradient.Color();
  const struct {
    std::set<int> Before;
    std::function<void()> Move;
    std::set<int> After;
  } cases[] = {
      {{}, [&] { color.SelectNext(); }, {0}},
      {{1, 2}, [&] { color.SelectNext(); }, {3}},
      {{3}, [&] { color.SelectNext(); }, {0}},
      {{}, [&] { color.SelectPrevious(); }, {3}},
      {{1, 2}, [&] { color.SelectPrevious(); }, {0}},
      {{0}, [&] { color.SelectPrevious(); }, {3}},
      {{1}, [&] { color.SelectAll(); }, {0, 1, 2, 3}},
      {{1, 3}, [&] { color.SelectNone(); }, {}},
      {{0, 2}, [&] { color.InvertSelection(); }, {1, 3}},
  };
  for (const auto& c : cases) {
    Select(c.Before);
    // Reset after Select, because setting the flags may already notify. The move itself must
    // notify once however many nodes it touches; SelectAll from {1} changes three.
    FChanges = 0;
    c.Move();
    EXPECT_EQ(Selection(color), c.After);
    EXPECT_EQ(FChanges, 1);
  }
  EXPECT_TRUE(TakeCalls().empty());

  // Selecting in a linked group selects the other group's node too; an empty group has nothing to move to.
  FGradient.SetLinked(true);
  color.SelectNext();
  EXPECT_EQ(Selection(FGradient.Opacity()), Selection(color));
  // With no nodes there is no index to wrap around to, so both moves have to return without
  // touching a node.
  SetNodes({}, {});
  color.SelectNext();
  color.SelectPrevious();
  EXPECT_EQ(color.Count(), 0);
}

TEST_F(GradientEditing, SelectedValuesReadTheirSentinelsAndWriteEverySelectedNode) {
  TGradientColorItems& color = FGradient.Color();
  TGradientOpacityItems& opacity = FGradient.Opacity();
  EXPECT_EQ(color.Selected(), 0);
  // The smallest int means that no node is selected, and one above it that several are. Positions
  // can be negative, so small negative numbers could not serve as sentinels. It is written as a
  // difference because 2147483648 does not fit an int literal.
  EXPECT_EQ(color.SelectedPosition(), -2147483647 - 1);
  EXPECT_EQ(color.SelectedColor(), kNoNodeSelected);
  EXPECT_EQ(color.GetSelectedChannel(TGradientColorChannel::gcRed), kNoNodeSelected);
  EXPECT_EQ(opacity.SelectedOpacity(), kNoNodeSelected);

  Select({1, 2});
  EXPECT_EQ(color.Selected(), 2);
  EXPECT_EQ(color.SelectedPosition(), -2147483647);
  // A position is written only for a single selected node; with two selected the call leaves both
  // where they are.
  color.SetSelectedPosition(150);
  EXPECT_EQ(Positions(color), (std::vector<int>{0, 100, 200, 300}));
  EXPECT_EQ(color.SelectedColor(), kSelectedNodesDiffer);
  color.SetSelectedColor(0x0000FF);  // red
  EXPECT_EQ(color.SelectedColor(), 0x0000FF);
  EXPECT_EQ(color.GetSelectedChannel(TGradientColorChannel::gcRed), 255);
  // Replaces one channel and keeps the others of each node: 0x0000FF becomes 0x0700FF.
  color.SetSelectedChannel(TGradientColorChannel::gcBlue, 7);
  EXPECT_EQ(ColorOf(color.GetItem(1)), 0x0700FFu);
  EXPECT_EQ(ColorOf(color.GetItem(2)), 0x0700FFu);
  EXPECT_EQ(ColorOf(color.GetItem(0)), RGBAToColor(Rgb(10, 20, 30)));

  Select({1});
  EXPECT_EQ(color.SelectedPosition(), 100);
  // Moving from 100 to 250 passes the node at 200, so the list is reordered and the moved node
  // goes from index 1 to 2. Its selection goes with it, which is why the next read still finds
  // 250.
  color.SetSelectedPosition(250);
  EXPECT_EQ(color.SelectedPosition(), 250);
  EXPECT_EQ(Positions(color), (std::vector<int>{0, 200, 250, 300}));

  opacity.GetItem(0).SetSelected(true);
  opacity.GetItem(1).SetSelected(true);
  EXPECT_EQ(opacity.SelectedOpacity(), kSelectedNodesDiffer);
  opacity.SetSelectedOpacity(300);
  EXPECT_EQ(opacity.SelectedOpacity(), 255);
  opacity.SetSelectedOpacity(-4);
  EXPECT_EQ(opacity.SelectedOpacity(), 0);
}

// Hue is clamped like the other channels and does not go round the circle: 400 gives 359, not 40,
// and -1 gives 0, not 359.
TEST_F(GradientEditing, ChannelsAreClampedAndHSLValuesSurviveTheColour) {
  TGradientColorNode& node = FGradient.Color().GetItem(0);
  const struct {
    TGradientColorChannel Channel;
    std::int32_t Value;
    std::int32_t Stored;
  } cases[] = {
      {TGradientColorChannel::gcHue, 400, 359},        {TGradientColorChannel::gcHue, -1, 0},
      {TGradientColorChannel::gcRed, -5, 0},           {TGradientColorChannel::gcGreen, 300, 255},
      {TGradientColorChannel::gcBlue, 17, 17},         {TGradientColorChannel::gcSaturation, 999, 255},
      {TGradientColorChannel::gcLuminance, -30, 0},    {TGradientColorChannel::gcLuminance, 128, 128},
  };
  for (const auto& c : cases) {
    node.SetChannel(c.Channel, c.Value);
    EXPECT_EQ(node.GetChannel(c.Channel), c.Stored) << static_cast<int>(c.Channel) << " " << c.Value;
  }
  // A hue at zero saturation gives grey, and stays what it was set to.
  node.SetChannel(TGradientColorChannel::gcSaturation, 0);
  // Grey carries no hue, so 120 can be read back only if the node stores its HSL values beside the
  // colour.
  node.SetChannel(TGradientColorChannel::gcHue, 120);
  EXPECT_EQ(node.GetChannel(TGradientColorChannel::gcHue), 120);
  const TRGBAColor grey = node.Color().Value();
  EXPECT_EQ(grey.R, grey.G);
  EXPECT_EQ(grey.G, grey.B);
  EXPECT_EQ(grey.A, 255);
  // Setting a colour channel takes the HSL value from the colour again.
  node.SetChannel(TGradientColorChannel::gcRed, 255);
  EXPECT_EQ(node.GetChannel(TGradientColorChannel::gcHue), ColorToHSL(RGBAToColor(node.Color().Value())).H);
}

TEST_F(GradientEditing, RandomGradientsKeepTheirRanges) {
  TGradientColorItems& color = FGradient.Color();
  FGradient.SetLinked(true);
  for (int run = 0; run < 200; ++run) {
    // Cycles through the three generators, so run % 3 in a failure message tells which one
    // produced the gradient.
    const int kind = run % 3;
    if (kind == 0) color.Randomize();
    if (kind == 1) color.RandomizeBright();
    if (kind == 2) color.RandomizeMisty();
    ASSERT_GE(color.Count(), 1);
    ASSERT_EQ(FGradient.Opacity().Count(), color.Count());
    EXPECT_EQ(color.Rotation().Value(), 0);
    EXPECT_EQ(Selection(color), std::set<int>{0});
    const std::vector<int> positions = Positions(color);
    EXPECT_LT(positions.front(), 40);
    EXPECT_GE(positions.front(), 0);
    EXPECT_LT(positions.back(), 400);
    for (std::size_t i = 1; i < positions.size(); ++i) {
      // The gap of at least 40 also fixes ascending order and, with all positions in 0 to 399,
      // limits a gradient to ten nodes.
      EXPECT_GE(positions[i] - positions[i - 1], 40);
      EXPECT_LE(positions[i] - positions[i - 1], 189);
    }
    for (int i = 0; i < color.Count(); ++i) {
      const TRGBAColor c = color.GetItem(i).Color().Value();
      EXPECT_EQ(c.A, 255);
      // Plain random colours have no channel limits; only the bright and misty kinds alternate
      // dark nodes at even indexes with light ones at odd indexes.
      if (kind == 0) continue;
      int dark = 0;
      for (const int channel : {c.R, c.G, c.B}) {
        if (i % 2 == 0) {
          EXPECT_LE(channel, 127) << run;
        } else if (kind == 2) {
          EXPECT_GE(channel, 192) << run;
        } else {
          EXPECT_TRUE(channel >= 192 || channel < 64) << run;
        }
        dark += channel < 64;
      }
      // Bright gradients darken one or two channels of every node.
      if (kind == 1 && i % 2 == 1) {
        // Checked for odd nodes only. None below 64 would be a misty node, and all three would be
        // nearly black.
        EXPECT_TRUE(dark == 1 || dark == 2) << run;
      }
    }
  }
}

TEST_F(GradientEditing, ReverseMirrorsPositionsAndTwiceRestoresThem) {
  TGradientColorItems& color = FGradient.Color();
  SetNodes({{0, Rgb(1, 0, 0)}, {100, Rgb(2, 0, 0)}, {250, Rgb(3, 0, 0)}, {-50, Rgb(4, 0, 0)}}, {{0, 255}});
  // Each position p becomes 399 - p and the list order turns round: -50 gives 449 and comes first,
  // then 250 gives 149, 100 gives 299 and 0 gives 399. Values outside 0 to 399 are not wrapped, so
  // a second reversal returns exactly -50.
  color.Reverse();
  EXPECT_EQ(Positions(color), (std::vector<int>{449, 149, 299, 399}));
  std::vector<int> red;
  for (int i = 0; i < color.Count(); ++i) red.push_back(color.GetItem(i).Color().Value().R);
  EXPECT_EQ(red, (std::vector<int>{4, 3, 2, 1}));
  color.Reverse();
  EXPECT_EQ(Positions(color), (std::vector<int>{0, 100, 250, -50}));
  EXPECT_EQ(ColorOf(color.GetItem(3)), RGBAToColor(Rgb(4, 0, 0)));

  // Nodes stacked on one position go to the mirrored one together.
  SetNodes({{100, Rgb(2, 0, 0)}, {100, Rgb(3, 0, 0)}, {300, Rgb(5, 0, 0)}}, {{0, 255}});
  // 300 goes to 99 and both nodes at 100 go to 299; neither is pushed aside to make the positions
  // distinct.
  color.Reverse();
  EXPECT_EQ(Positions(color), (std::vector<int>{99, 299, 299}));
  color.Reverse();
  EXPECT_EQ(Positions(color), (std::vector<int>{100, 100, 300}));
}

TEST_F(GradientEditing, InvertTurnsEveryChannelAndMirrorsToTheLinkedGroup) {
  // While the groups are unlinked, inverting one leaves the other alone: 10, 20, 30 becomes 245,
  // 235, 225 and the opacity stays 55.
  FGradient.Color().Invert();
  EXPECT_EQ(ColorOf(FGradient.Color().GetItem(0)), RGBAToColor(Rgb(245, 235, 225)));
  EXPECT_EQ(FGradient.Opacity().GetItem(1).Opacity().Value(), 55);
  FGradient.Opacity().Invert();
  EXPECT_EQ(FGradient.Opacity().GetItem(0).Opacity().Value(), 0);
  EXPECT_EQ(FGradient.Opacity().GetItem(1).Opacity().Value(), 200);

  FGradient.SetLinked(true);
  // Read after linking, since the opacity group had only two nodes before and index 2 exists only
  // once it matches the colour nodes.
  const int opacity = FGradient.Opacity().GetItem(2).Opacity().Value();
  FGradient.Color().Invert();
  EXPECT_EQ(ColorOf(FGradient.Color().GetItem(0)), RGBAToColor(Rgb(10, 20, 30)));
  EXPECT_EQ(FGradient.Opacity().GetItem(2).Opacity().Value(), 255 - opacity);
}

TEST_F(GradientEditing, DeleteSelectionRemovesTheSelectedNodes) {
  // The chosen nodes are not adjacent: once node 1 is gone, node 3 has moved to index 2 and must
  // still be the one removed.
  Select({1, 3});
  FGradient.Color().DeleteSelection();
  EXPECT_EQ(Positions(FGradient.Color()), (std::vector<int>{0, 200}));
}

TEST_F(GradientEditing, OpacityBecomesGreyColourNodesAndTheGradientOpaque) {
  for (const bool linked : {false, true}) {
    SetNodes({{50, Rgb(9, 9, 9)}}, {{0, 255}, {200, 55}});
    if (linked) FGradient.SetLinked(true);
    // Taken after the optional linking, which may change the opacity nodes, and before the
    // conversion, which empties that group.
    std::vector<std::pair<int, int>> opacities;
    for (int i = 0; i < FGradient.Opacity().Count(); ++i) {
      const TGradientOpacityNode& node = FGradient.Opacity().GetItem(i);
      opacities.emplace_back(node.VirtualPosition().Value(), node.Opacity().Value());
    }
    FGradient.InitializeColorToOpacity();
    // The link has to end, because the colour group now has nodes and the opacity group has none.
    EXPECT_FALSE(FGradient.Linked());
    EXPECT_EQ(FGradient.Opacity().Count(), 0);
    EXPECT_FALSE(FGradient.Transparent());
    ASSERT_EQ(FGradient.Color().Count(), static_cast<int>(opacities.size()));
    for (std::size_t i = 0; i < opacities.size(); ++i) {
      const TGradientColorNode& node = FGradient.Color().GetItem(static_cast<int>(i));
      const auto grey = static_cast<std::uint8_t>(opacities[i].second);
      EXPECT_EQ(node.VirtualPosition().Value(), opacities[i].first);
      EXPECT_EQ(ColorOf(node), RGBAToColor(Rgb(grey, grey, grey)));
    }
    // Gathered into one flag so that a failure is reported once and not for each table entry.
    bool opaque = true;
    for (int e = 0; e < kGradientEntries; ++e) opaque = opaque && Entry(e).A == 255;
    EXPECT_TRUE(opaque);
    // The rendered table must hit each node's grey exactly at the node's own entry, for example 55
    // at position 200; red stands for all three channels, which are equal in grey.
    for (const auto& [position, grey] : opacities) EXPECT_EQ(Entry(kEntriesPerPosition * position).R, grey);
  }
}

}  // namespace
}  // namespace zt
