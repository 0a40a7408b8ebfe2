// The gradient's model: the colour table against an independent Python model, the table's edge cases, the undo
// and redraw reports of edits, linking, rotation and previews.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/tests/TestEnvironment.h"
#include "layers/Gradient.h"
#include "layers/tests/GradientTestFixture.h"
#include "values/Animation.h"

namespace zt {
namespace {


// The model's input for the gradient as it stands.
std::string ModelCase(const TGradient& gradient) {
  // Each list is preceded by its smooth flag and node count. Positions are the ones on the circle,
  // not the virtual ones, and the order is that of GetItem, which matters for nodes that share a
  // position.
  std::ostringstream text;
  text << "case\ncolor " << gradient.Color().Smooth() << ' ' << gradient.Color().Count() << '\n';
  for (int i = 0; i < gradient.Color().Count(); ++i) {
    const TGradientColorNode& node = gradient.Color().GetItem(i);
    const TRGBAColor c = node.Color().Value();
    text << node.Position() << ' ' << int{c.R} << ' ' << int{c.G} << ' ' << int{c.B} << '\n';
  }
  text << "opacity " << gradient.Opacity().Smooth() << ' ' << gradient.Opacity().Count() << '\n';
  for (int i = 0; i < gradient.Opacity().Count(); ++i) {
    const TGradientOpacityNode& node = gradient.Opacity().GetItem(i);
    text << node.Position() << ' ' << node.Opacity().Value() << '\n';
  }
  return text.str();
}

std::string TableBytes(const TGradient& gradient) {
  return std::string(reinterpret_cast<const char*>(gradient.Table().data()), 4 * kGradientEntries);
}

TEST_F(GradientTest, TablesEqualTheIndependentModelForRandomNodeSets) {
  std::mt19937 random(20261214);
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  std::string input;
  std::vector<std::string> tables;
  for (int round = 0; round < 40; ++round) {
    std::vector<std::pair<int, TRGBAColor>> colors;
    std::vector<std::pair<int, int>> opacities;
    // Round 0 forces the case without colour nodes, which the random counts might miss.
    const int colorCount = round == 0 ? 0 : pick(0, 40), opacityCount = pick(0, 12);
    int last = 0;
    for (int i = 0; i < colorCount; ++i) {
      // Stacked nodes, virtual positions far outside the circle, negative ones.
      int position = pick(0, 5) == 0 ? last : pick(-1000, 1000);
      // These lie near the ends of int, whose largest value is 2147483647. The difference between
      // two of them can reach about 4000000000, so arithmetic on raw virtual positions would
      // overflow.
      if (pick(0, 9) == 0) position = pick(0, 1) ? 2000000000 + pick(0, 1000) : -2000000000 - pick(0, 1000);
      last = position;
      colors.push_back({position, Rgb(pick(0, 255), pick(0, 255), pick(0, 255))});
    }
    for (int i = 0; i < opacityCount; ++i) opacities.push_back({pick(-500, 900), pick(0, 255)});
    // An earlier round may have linked the gradient, and SetNodes leaves the opacity nodes alone
    // while it is linked.
    FGradient.SetLinked(false);
    SetNodes(colors, opacities);
    FGradient.Color().SetSmooth(pick(0, 2) != 0);
    FGradient.Opacity().SetSmooth(pick(0, 1) != 0);
    if (round % 4 == 3) {
      FGradient.SetLinked(true);
      for (int i = 0; i < FGradient.Opacity().Count(); ++i) FGradient.Opacity().GetItem(i).Opacity().SetValue(pick(0, 255));
    }
    input += ModelCase(FGradient);
    tables.push_back(TableBytes(FGradient));
    // A colour edit refills only the segments around the node; the table must still equal a full fill.
    if (FGradient.Color().Count() > 0) {
      FGradient.Color().GetItem(pick(0, FGradient.Color().Count() - 1)).Color().SetValue(Rgb(pick(0, 255), 7, 200));
      input += ModelCase(FGradient);
      tables.push_back(TableBytes(FGradient));
    }
  }
  test::TScratchFolder folder;
  const std::string in = folder.Write("cases.txt", input), out = folder.Path("tables.bin");
  const std::string command = "/usr/bin/python3 '" ZT_TEST_DATA "/gradient_table.py' '" + in + "' '" + out + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string expected = test::ReadFile(out);
  // Checked before the loop, since substr would throw on a result that is too short. It also makes
  // the two strings compared below equally long.
  ASSERT_EQ(expected.size(), tables.size() * 4 * kGradientEntries);
  for (std::size_t k = 0; k < tables.size(); ++k) {
    const std::string want = expected.substr(k * 4 * kGradientEntries, 4 * kGradientEntries);
    if (tables[k] == want) continue;
    std::size_t byte = 0;
    while (tables[k][byte] == want[byte]) ++byte;
    // Four bytes make an entry, in the order blue, green, red, alpha. Byte 1026, for example, is
    // channel 2, red, of entry 256. The casts keep a value such as 200 from being printed as -56
    // where char is signed.
    FAIL() << "case " << k << ": entry " << byte / 4 << " channel " << byte % 4 << " is "
           << int{static_cast<unsigned char>(tables[k][byte])} << ", the model says "
           << int{static_cast<unsigned char>(want[byte])};
  }
}

TEST_F(GradientTest, OneNodeFillsEverythingAndNoNodesGiveOpaqueBlack) {
  SetNodes({{123, Rgb(10, 20, 30)}}, {{7, 99}});
  for (int e = 0; e < kGradientEntries; e += 97) {
    EXPECT_EQ(Entry(e).Value(), (TRGBAColor{30, 20, 10, 99}.Value())) << e;
  }
  SetNodes({}, {});
  for (int e = 0; e < kGradientEntries; e += 97) EXPECT_EQ(Entry(e).Value(), 0xFF000000u) << e;
  EXPECT_FALSE(FGradient.Transparent());
}

TEST_F(GradientTest, ASegmentFrom390To10WrapsAroundTheTable) {
  FGradient.Color().SetSmooth(false);
  SetNodes({{10, Rgb(0, 0, 0)}, {200, Rgb(200, 0, 0)}, {390, Rgb(80, 0, 0)}}, {{0, 255}});
  // The wrapping segment runs from 80 down to 0 over 20 positions: 4 per position.
  EXPECT_EQ(Entry(128 * 390).R, 80);
  // Ten positions past the node at 390: 80 - 10 * 4 = 40. Entry 0 goes on with the same value, so
  // the table has no seam.
  EXPECT_EQ(Entry(kGradientEntries - 2).R, 40);
  EXPECT_EQ(Entry(0).R, 40);
  // Position 5 is 15 positions past 390: 80 - 15 * 4 = 20.
  EXPECT_EQ(Entry(128 * 5).R, 20);
  EXPECT_EQ(Entry(128 * 10 - 2).R, 0);
  EXPECT_EQ(Entry(128 * 10).R, 0);
}

TEST_F(GradientTest, SmoothCurvesStayBetweenTheirNodes) {
  // A peak at 100, a plateau at 200..250, a dip at 330.
  SetNodes({{0, Rgb(50, 0, 0)}, {100, Rgb(250, 0, 0)}, {200, Rgb(120, 0, 0)}, {250, Rgb(120, 0, 0)},
            {330, Rgb(5, 0, 0)}},
           {{0, 255}});
  ASSERT_TRUE(FGradient.Color().Smooth());
  // Position 400 with value 50 is the first node again, which closes the circle: six points, five
  // segments.
  const int positions[] = {0, 100, 200, 250, 330, 400};
  const int values[] = {50, 250, 120, 120, 5, 50};
  for (int k = 0; k < 5; ++k) {
    // Each entry has to stay between the values at the ends of its segment. From 330 to 400 that
    // is 5 to 50; on the plateau both limits are 120, so the curve may not move there at all.
    const int low = std::min(values[k], values[k + 1]), high = std::max(values[k], values[k + 1]);
    for (int e = 128 * positions[k]; e < 128 * positions[k + 1]; ++e) {
      ASSERT_GE(Entry(e % kGradientEntries).R, low) << e;
      ASSERT_LE(Entry(e % kGradientEntries).R, high) << e;
    }
  }
  // Flat at the extreme: half a position from the peak a slope would have lost more than half a step.
  EXPECT_EQ(Entry(128 * 100 - 64).R, 250);
  // On this side a straight line to 120 would fall by 1.3 a position and give 249.35, stored as
  // 249.
  EXPECT_EQ(Entry(128 * 100 + 64).R, 250);
}

TEST_F(GradientTest, StackedNodesMakeAnEmptySegmentAndTheColourJumps) {
  FGradient.Color().SetSmooth(false);
  SetNodes({{0, Rgb(0, 0, 0)}, {100, Rgb(100, 0, 0)}, {100, Rgb(0, 200, 0)}, {300, Rgb(0, 0, 0)}}, {{0, 255}});
  // Two entries before the node the line stands at 99.98, which rounds to 100. At position 100
  // itself the second of the stacked nodes decides.
  EXPECT_EQ(Entry(128 * 100 - 2).R, 100);
  EXPECT_EQ(Entry(128 * 100).R, 0);
  EXPECT_EQ(Entry(128 * 100).G, 200);
  // Inserted after the nodes on its position.
  EXPECT_EQ(FGradient.Color().GetItem(FGradient.Color().Insert(100)).Color().Value().G, 200);
  EXPECT_EQ(FGradient.Color().GetItem(3).Position(), 100);
}

TEST_F(GradientTest, DefaultsAndInsertingKeepTheGradient) {
  TGradient gradient(nullptr);
  ASSERT_EQ(gradient.Color().Count(), 4);
  // Value has alpha in the top byte and blue in the lowest, so this is a blue of 0x85 = 133 with
  // no red or green.
  EXPECT_EQ(gradient.Color().GetItem(0).Color().Value().Value(), 0xFF000085u);
  EXPECT_EQ(gradient.Color().GetItem(1).Color().Value().Value(), 0xFFFFFFF5u);
  EXPECT_EQ(gradient.Color().GetItem(2).Position(), 200);
  EXPECT_EQ(gradient.Opacity().Count(), 1);
  EXPECT_TRUE(gradient.Color().GetItem(0).Selected());
  EXPECT_TRUE(gradient.Color().Active());
  EXPECT_FALSE(gradient.Opacity().Active());
  EXPECT_FALSE(gradient.Modified());
  const std::string before = TableBytes(gradient);
  // The later comparison needs straight segments: a node put on a line splits it into two pieces
  // of the same line, which need not hold for a smooth curve.
  gradient.Color().SetSmooth(false);
  const std::string linear = TableBytes(gradient);
  EXPECT_NE(before, linear);
  // The new node takes the table's colour, so the curves through it differ at most by the byte rounding.
  gradient.Color().Insert(150);
  const std::string inserted = TableBytes(gradient);
  for (std::size_t i = 0; i < linear.size(); ++i)
    ASSERT_LE(std::abs(int{static_cast<unsigned char>(inserted[i])} - int{static_cast<unsigned char>(linear[i])}), 1)
        << i;
}

TEST_F(GradientTest, DraggingANodeIsOneUndoStepUntilFinishUpdate) {
  TakeCalls();
  TGradientColorNode& node = FGradient.Color().GetItem(1);
  // Twenty moves give forty reports, one for the undo step and one redraw each. Only the first
  // move adds a step; the other nineteen update it.
  for (int p = 101; p <= 120; ++p) node.VirtualPosition().SetValue(p);
  const std::vector<std::string> calls = TakeCalls();
  ASSERT_EQ(calls.size(), 40u);
  EXPECT_EQ(calls[0], "add Adjust Gradient Point");
  EXPECT_EQ(calls[1], "redraw");
  for (std::size_t i = 2; i < calls.size(); i += 2) {
    EXPECT_EQ(calls[i], "update Adjust Gradient Point");
    EXPECT_EQ(calls[i + 1], "redraw");
  }
  FGradient.FinishUpdate();
  node.VirtualPosition().SetValue(90);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"add Adjust Gradient Point", "redraw"}));
  // -10 lies at 390, after the nodes at 200 and 300.
  node.VirtualPosition().SetValue(-10);
  // The reference taken at the start still names the same node after sorting has moved it from
  // index 1 to index 3.
  EXPECT_EQ(node.Index(), 3);
  EXPECT_EQ(node.Position(), 390);
}

TEST_F(GradientTest, RotationMovesEveryVirtualPosition) {
  TakeCalls();
  FGradient.Color().Rotation().SetValue(10);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"add Rotate Gradient", "redraw"}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(FGradient.Color().GetItem(i).VirtualPosition().Value(), 100 * i + 10);
  FGradient.Color().Rotation().SetValue(20);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"update Rotate Gradient", "redraw"}));
  // The value is absolute: going from 20 to -80 shifts each node by -100, so the nodes that began
  // at 0 and 100 end at -80 and 20.
  FGradient.Color().Rotation().SetValue(-80);
  // The node from 0 went to -80, which lies at 320: last.
  EXPECT_EQ(FGradient.Color().GetItem(0).VirtualPosition().Value(), 20);
  EXPECT_EQ(FGradient.Color().GetItem(3).VirtualPosition().Value(), -80);
  EXPECT_EQ(FGradient.Color().GetItem(3).Position(), 320);
  FGradient.Color().Rotation().SetValue(390);
  EXPECT_EQ(FGradient.Color().NormalizedRotation(), -10);
  // Going from -10 to 5 is a step of 15, which is added to the full rotation: 390 + 15 = 405. The
  // whole turn is kept, so the nodes move by 15 and not by -385.
  FGradient.Color().SetNormalizedRotation(5);
  EXPECT_EQ(FGradient.Color().Rotation().Value(), 405);
}

TEST_F(GradientTest, MovingStackedNodesKeepsTheirOrder) {
  SetNodes({{50, Rgb(1, 0, 0)}, {50, Rgb(2, 0, 0)}, {50, Rgb(3, 0, 0)}, {300, Rgb(4, 0, 0)}}, {{0, 255}});
  // The list holds one target per node, in position order. The stack is moved up and then down
  // because sorting node by node could turn it round in one of the directions; the red values 1 to
  // 3 tell the nodes apart.
  FGradient.Color().Move({60, 60, 60, 300}, {});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(FGradient.Color().GetItem(i).Color().Value().R, i + 1);
  FGradient.Color().Move({40, 40, 40, 300}, {});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(FGradient.Color().GetItem(i).Color().Value().R, i + 1);
  EXPECT_EQ(FGradient.Color().GetItem(2).Position(), 40);
  FGradient.Color().Move({30, 30, 30, 300}, {TGradientMoveOption::gmReverseNodeOrder});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(FGradient.Color().GetItem(i).Color().Value().R, 3 - i);
}

TEST_F(GradientTest, LinkingSamplesTheAlphaCurveAndUnlinkingKeepsPositions) {
  FGradient.Color().SetSmooth(false);
  FGradient.Opacity().SetSmooth(false);
  // The opacity rises from 0 at 0 to 200 at 200 and falls back to 0 at 400, so at the five colour
  // nodes it is 0, 50, 100, 150 and 100.
  SetNodes({{0, Rgb(1, 0, 0)}, {50, Rgb(2, 0, 0)}, {100, Rgb(3, 0, 0)}, {250, Rgb(4, 0, 0)}, {300, Rgb(5, 0, 0)}},
           {{0, 0}, {200, 200}});
  FGradient.Color().GetItem(2).SetSelected(true);
  std::vector<int> alphas;
  // Sampled before linking, because linking replaces the opacity nodes that make this curve.
  for (int i = 0; i < 5; ++i) alphas.push_back(Entry(128 * FGradient.Color().GetItem(i).Position()).A);
  TakeCalls();
  FGradient.SetLinked(true);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"add Link Color and Opacity", "redraw"}));
  ASSERT_EQ(FGradient.Opacity().Count(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(FGradient.Opacity().GetItem(i).Opacity().Value(), alphas[i]) << i;
    EXPECT_EQ(FGradient.Opacity().GetItem(i).Position(), FGradient.Color().GetItem(i).Position());
    EXPECT_EQ(FGradient.Opacity().GetItem(i).Selected(), i == 2);
  }
  EXPECT_EQ(alphas[1], 50);
  EXPECT_TRUE(FGradient.Color().Active() && FGradient.Opacity().Active());
  // Linked, the opacity follows the colour nodes: moving, inserting, deleting.
  FGradient.Color().GetItem(1).VirtualPosition().SetValue(150);
  EXPECT_EQ(FGradient.Opacity().GetItem(2).Opacity().Value(), alphas[1]);
  EXPECT_EQ(FGradient.Opacity().GetItem(2).Position(), 150);
  FGradient.Color().Insert(350);
  EXPECT_EQ(FGradient.Opacity().Count(), 6);
  FGradient.Opacity().Delete(5);
  EXPECT_EQ(FGradient.Color().Count(), 5);
  // An animated position survives the unlinking in the opacity node's own value.
  const std::string animated = "5@#0LL30@#1600";
  SetAnimatedValueText(&FGradient.Color().GetItem(0).VirtualPosition(), animated);
  // The node index pairs a colour node with its opacity node and does not depend on the position,
  // so it can still be used after the rotation and the unlinking.
  const int nodeIndex = FGradient.Color().GetItem(0).NodeIndex();
  FGradient.Color().Rotation().SetValue(3);
  FGradient.SetLinked(false);
  EXPECT_FALSE(FGradient.Opacity().Active());
  EXPECT_EQ(GetAnimatedValueText(&FGradient.Opacity().GetNode(nodeIndex).VirtualPosition()),
            GetAnimatedValueText(&FGradient.Color().GetNode(nodeIndex).VirtualPosition()));
  EXPECT_EQ(FGradient.Opacity().Rotation().Value(), 3);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(FGradient.Opacity().GetItem(i).Position(), FGradient.Color().GetItem(i).Position()) << i;
}

TEST_F(GradientTest, CancelledPreviewRestoresTheGradientAndAppliedIsOneStep) {
  FGradient.Color().Rotation().SetValue(7);
  FGradient.Color().GetItem(3).SetSelected(true);
  const std::string text = FGradient.SaveToParText("x");
  const std::string table = TableBytes(FGradient);
  TakeCalls();
  FGradient.BeginPreview();
  FGradient.Color().GetItem(1).Color().SetValue(Rgb(1, 2, 3));
  FGradient.Color().Rotation().SetValue(50);
  FGradient.Color().GetItem(0).SetSelected(false);
  FGradient.Color().Delete(2);
  // The colour, the rotation and the deletion each redraw, while the change of selection does not,
  // which gives three redraws. No add or update appears, because a preview records no undo step
  // until it is applied.
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"begin-preview", "redraw", "redraw", "redraw"}));
  FGradient.EndPreview(TGradientEndPreviewAction::epCancel, "Adjust");
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"redraw"}));
  EXPECT_FALSE(FGradient.PreviewMode());
  EXPECT_EQ(FGradient.SaveToParText("x"), text);
  EXPECT_EQ(TableBytes(FGradient), table);

  FGradient.BeginPreview();
  FGradient.Color().GetItem(1).Color().SetValue(Rgb(1, 2, 3));
  // Goes back to the state at BeginPreview but stays in the preview, so the next colour and the
  // final apply still belong to it.
  FGradient.ResetPreview();
  EXPECT_EQ(FGradient.SaveToParText("x"), text);
  FGradient.Color().GetItem(1).Color().SetValue(Rgb(4, 5, 6));
  TakeCalls();
  FGradient.EndPreview(TGradientEndPreviewAction::epApply, "Adjust Colors");
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"add Adjust Colors", "redraw"}));
}

TEST_F(GradientTest, EditsInsideAnUpdateAreOneReportAndTransparencyIsTracked) {
  int transparentChanges = 0;
  FGradient.OnTransparentChange = [&](TGradient*) { ++transparentChanges; };
  TakeCalls();
  FGradient.BeginUpdate();
  FGradient.Color().GetItem(0).Color().SetValue(Rgb(9, 9, 9));
  FGradient.Opacity().GetItem(0).Opacity().SetValue(100);
  // This text stands in for the ones that the two edits would have reported by themselves.
  FGradient.EndUpdate("Change Colors");
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"add Change Colors", "redraw"}));
  EXPECT_TRUE(FGradient.Transparent());
  EXPECT_EQ(transparentChanges, 1);
  EXPECT_EQ(Entry(0).A, 100);
  // Selection changes redraw nothing and record nothing.
  FGradient.Color().GetItem(2).SetSelected(true);
  EXPECT_TRUE(TakeCalls().empty());
  // Two edits of the same kind in a row share an undo step: the first adds it and the second
  // updates it.
  FGradient.SetComments("one");
  FGradient.SetComments("two");
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"add Comments", "redraw", "update Comments", "redraw"}));
}

}  // namespace
}  // namespace zt
