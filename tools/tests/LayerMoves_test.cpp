// Moving layers by the lines of the Layers list, on real documents written in the fixture's notation. A table holds
// the rules' cases; random trees, selections and targets check that every refused move changes nothing and every
// accepted one keeps the tree whole.

#include "tools/fractal/LayerMoves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/LayerItem.h"
#include "engine/LayerLists.h"
#include "tools/fractal/LayerRows.h"
#include "tools/tests/LayerTreeFixture.h"

namespace zt {
namespace {

using LayerMoves = test::LayerTreeFixture;

// The rules, each a tree with its selection, the target line (empty: after the last line), the part, and the
// tree after the move ("refused" when the move may not be made).
TEST_F(LayerMoves, TheRulesDecideWhereTheSelectionMayGo) {
  using P = TEditListPart;
  const struct {
    const char* Tree;
    const char* Target;
    P Part;
    const char* After;
  } kCases[] = {
      // Onto the middle of a group: appended to it, the group expanded.
      {"A* G-( B ) C", "G", P::lpCenterTop, "G( B A ) C"},
      {"A* G( B ) C", "G", P::lpCenterBottom, "G( B A ) C"},
      // The lower edge of an expanded group: first in it; of a collapsed one: after it.
      {"A* G( B C ) D", "G", P::lpBottom, "G( A B C ) D"},
      {"A* G-( B ) D", "G", P::lpBottom, "G-( B ) A D"},
      {"A* G( ) D", "G", P::lpBottom, "G( ) A D"},
      // The middle of a layer is its nearer edge.
      {"A* B C", "C", P::lpCenterBottom, "B C A"},
      {"A B C*", "A", P::lpCenterTop, "C A B"},
      // A mask onto the middle of another layer becomes its last mask; onto its own layer, or between plain
      // layers, it may not go; among other masks it may.
      {"A M~* B C~", "B", P::lpCenterTop, "A B C~ M~"},
      {"A M~* B", "A", P::lpCenterTop, "refused"},
      {"A M~* B C", "B", P::lpBottom, "refused"},
      {"A M~* N~ B", "N", P::lpBottom, "A N~ M~ B"},
      {"A M~* B N~", "B", P::lpBottom, "A B M~ N~"},
      // Nothing between a layer and its mask.
      {"A M~ B*", "A", P::lpBottom, "refused"},
      {"A M~ B*", "M", P::lpTop, "refused"},
      {"A M~ B*", "A", P::lpTop, "B A M~"},
      // No group into itself or into a group inside it.
      {"G*( H( B ) ) C", "H", P::lpCenterTop, "refused"},
      {"G*( H( B ) ) C", "G", P::lpCenterTop, "refused"},
      {"G*( H( B ) ) C", "B", P::lpTop, "refused"},
      {"G*( H( B ) ) C", "C", P::lpBottom, "C G( H( B ) )"},
      // A layer takes its masks along.
      {"A* M~ N~ B", "B", P::lpBottom, "B A M~ N~"},
      {"B A* M~ N~", "B", P::lpTop, "A M~ N~ B"},
      {"A* M~ N~ G( B )", "G", P::lpCenterTop, "G( B A M~ N~ )"},
      // A group and one of its layers selected: the group moves, the layer with it.
      {"G*( B* ) C", "C", P::lpBottom, "C G( B )"},
      // Several items keep their order, above and below the target and after the last line.
      {"A* B* C D", "D", P::lpBottom, "C D A B"},
      {"A B C* D*", "A", P::lpTop, "C D A B"},
      {"A* B* C D", "", P::lpTop, "C D A B"},
      // Where the item already is.
      {"A* B", "B", P::lpTop, "refused"},
      {"A* B", "A", P::lpBottom, "refused"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.Tree) + " onto " + c.Target);
    Tree(c.Tree);
    const std::string before = Text();
    const int target = *c.Target ? Line(c.Target) : -1;
    TEditListPart part = c.Part;
    const bool allowed = MoveSelectedLayers(FRows, target, part, false);
    EXPECT_EQ(Text(), before);
    part = c.Part;
    EXPECT_EQ(MoveSelectedLayers(FRows, target, part, true), allowed);
    EXPECT_EQ(allowed ? Text() : "refused", c.After);
    EXPECT_EQ(FFractal->TakeHistory(), allowed ? std::vector<std::string>{"add Move Layer"} : std::vector<std::string>{});
    EXPECT_FALSE(FFractal->Updating());
  }
}

TEST_F(LayerMoves, MoveUpAndDownStepOverTheNearestLineWhereTheRulesAllowIt) {
  const struct {
    const char* Tree;
    const char* From;
    int Delta;
    const char* After;
  } kCases[] = {
      {"A* B", "A", -1, "refused"},
      {"A B*", "B", +1, "refused"},
      {"A B*", "B", -1, "B A"},
      // Down above a collapsed group passes it, above an expanded one enters it.
      {"A* G-( B ) C", "A", +1, "G-( B ) A C"},
      {"A* G( B ) C", "A", +1, "G( A B ) C"},
      // Up from the top of a group leaves it; up below a group enters it at its end.
      {"G( A* B ) C", "A", -1, "A G( B ) C"},
      {"G( B ) C*", "C", -1, "G( B C )"},
      // A layer's masks are stepped over.
      {"A M~ N~ B*", "B", -1, "B A M~ N~"},
      {"A* M~ B", "A", +1, "B A M~"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.Tree) + " from " + c.From);
    Tree(c.Tree);
    const bool allowed = MoveSelectedLayersBy(FRows, Line(c.From), c.Delta, false);
    EXPECT_EQ(MoveSelectedLayersBy(FRows, Line(c.From), c.Delta, true), allowed);
    EXPECT_EQ(allowed ? Text() : "refused", c.After);
  }
  EXPECT_FALSE(MoveSelectedLayersBy(FRows, -1, 1, false));
}

// Random trees of up to three levels with masks, random selections, targets and parts.
TEST_F(LayerMoves, RandomMovesAreAllOrNothingAndKeepTheTreeWhole) {
  std::mt19937 random(20261215);
  const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  int accepted = 0;
  for (int round = 0; round < 120; ++round) {
    int name = 0;
    std::function<std::string(int)> list = [&](int depth) {
      std::string text;
      const int count = 1 + static_cast<int>(random() % 3);
      for (int i = 0; i < count; ++i) {
        const std::string select = chance(30) ? "*" : "";
        if (depth < 2 && chance(30)) {
          text += "G" + std::to_string(name++) + select + (chance(70) ? "( " : "-( ") + list(depth + 1) + " ) ";
        } else {
          text += "L" + std::to_string(name++) + select + " ";
          while (chance(25)) text += "M" + std::to_string(name++) + "~" + (chance(30) ? "*" : "") + " ";
        }
      }
      return text;
    };
    const std::string tree = list(0);
    Tree(tree);
    // What must hold afterwards: the unique selected items in the same order, and every mask that did not move by
    // itself still right after its item.
    std::vector<TLayerItem*> moving = UniqueSelectedItems(*FFractal);
    std::vector<std::pair<TLayerItem*, TLayerItem*>> masks;
    for (std::int32_t i = 0; i < FFractal->All().Count(); ++i) {
      TLayerItem& item = FFractal->All().GetItem(i);
      if (item.Mask() != TLayerMask::lmNormal && std::find(moving.begin(), moving.end(), &item) == moving.end())
        masks.emplace_back(&item, item.GetMaskParent());
    }
    const int target = static_cast<int>(random() % (FRows.Count() + 1)) - 1;
    const TEditListPart start = static_cast<TEditListPart>(random() % 4);
    SCOPED_TRACE(tree + " to line " + std::to_string(target) + " part " + std::to_string(static_cast<int>(start)));
    const std::string before = Text();
    TEditListPart part = start;
    const bool allowed = MoveSelectedLayers(FRows, target, part, true);
    if (!allowed) {
      EXPECT_EQ(Text(), before);
      EXPECT_TRUE(FFractal->TakeHistory().empty());
      continue;
    }
    ++accepted;
    EXPECT_EQ(FFractal->TakeHistory(), std::vector<std::string>{"add Move Layer"});
    std::vector<TLayerItem*> order;
    for (std::int32_t i = 0; i < FFractal->All().Count(); ++i)
      if (std::find(moving.begin(), moving.end(), &FFractal->All().GetItem(i)) != moving.end())
        order.push_back(&FFractal->All().GetItem(i));
    EXPECT_EQ(order, moving);
    for (const auto& [mask, parent] : masks) EXPECT_EQ(mask->GetMaskParent(), parent) << mask->Caption();
    for (std::int32_t i = 0; i < FFractal->All().Count(); ++i) {
      TLayerItem& item = FFractal->All().GetItem(i);
      if (item.Mask() != TLayerMask::lmNormal) {
        EXPECT_GT(item.Index(), 0) << item.Caption() << " heads its list";
      }
    }
  }
  EXPECT_GT(accepted, 12) << "too few moves were allowed to check anything";
}

}  // namespace
}  // namespace zt
