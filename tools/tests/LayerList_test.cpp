// The lines of the Layers list over real documents written in the fixture's notation: which lines there are, when
// they go stale, how they draw (buttons, connectors, separators, greyed lines), and what the buttons and keys
// change.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Layer.h"
#include "engine/LayerItem.h"
#include "engine/merge/MergeModeNames.h"
#include "tools/fractal/LayerFlags.h"
#include "tools/fractal/LayerMoves.h"
#include "tools/fractal/LayerRows.h"
#include "tools/tests/LayerTreeFixture.h"

namespace zt {
namespace {

using LayerList = test::LayerTreeFixture;

// H is collapsed, so its layer C gets no line: the tree holds nine items, the list eight lines.
TEST_F(LayerList, LinesFollowTheExpandedGroupsWithTheirParentLineAndIndent) {
  Tree("A M~ G( B H-( C ) K( D ) ) E");
  ASSERT_EQ(FRows.Count(), 8);
  const struct {
    const char* Caption;
    const char* Parent;
    int Indent;
  } kLines[] = {{"A", "", 0}, {"M", "", 0}, {"G", "", 0}, {"B", "G", 12},
                {"H", "G", 12}, {"K", "G", 12}, {"D", "K", 24}, {"E", "", 0}};
  for (int line = 0; line < FRows.Count(); ++line) {
    const TLayerItemInfo& row = FRows.Row(line);
    EXPECT_EQ(row.Item->Caption(), kLines[line].Caption);
    EXPECT_EQ(row.Parent, *kLines[line].Parent ? Line(kLines[line].Parent) : -1) << kLines[line].Caption;
    // Each level of nesting adds 12: B lies in G and gets 12, D lies in K inside G and gets 24.
    EXPECT_EQ(row.Indent, kLines[line].Indent) << kLines[line].Caption;
  }
  EXPECT_EQ(FRows.LineOf(FRows.Row(3).Item), 3);
  EXPECT_TRUE(FRows.LiesIn(Line("D"), Line("G")));
  EXPECT_FALSE(FRows.LiesIn(Line("E"), Line("G")));
}

TEST_F(LayerList, LinesGoStaleWithAnyChangeOfTheTreeAndOnlyThen) {
  Tree("A G( B C ) D");
  EXPECT_TRUE(FRows.RowValid(0));
  // The lines are A G B C D, 0 to 4, so 5 is just past the end. Indices outside the list are
  // answered with false, so a caller may ask about a line before knowing that it exists.
  EXPECT_FALSE(FRows.RowValid(5));
  EXPECT_FALSE(FRows.RowValid(-1));
  FFractal->BeginUpdate();
  FRows.Row(0).Item->SetCaption("A2");
  FFractal->EndUpdate();
  // A new caption changes neither the lines nor their order, so the rows stay valid without being
  // built again.
  EXPECT_TRUE(FRows.RowValid(0));
  // C leaves its group for the place right after it: the flat order stays "A G B C D", the tree changed.
  TEditListPart part = TEditListPart::lpTop;
  // The move takes every selected item, so the group is deselected first and C travels alone.
  FFractal->Items().GetItem(1).SetSelected(false);
  FRows.Row(Line("C")).Item->SetSelected(true);
  ASSERT_TRUE(MoveSelectedLayers(FRows, Line("D"), part, true));
  EXPECT_EQ(Text(), "A2 G( B ) C D");
  EXPECT_FALSE(FRows.RowValid(0));
  TLayerRows none;
  none.Build(nullptr, 12);
  EXPECT_FALSE(none.RowValid(0));
}

TEST_F(LayerList, ButtonsShowTheFlagsAndWhetherAnEnclosingGroupSwitchesThemOff) {
  using S = TEditListButtonState;
  Tree("G( A M~ ) B");
  TLayerItem& group = *FRows.Row(Line("G")).Item;
  TLayerItem& a = *FRows.Row(Line("A")).Item;
  FFractal->BeginUpdate();
  group.SetVisible(false);
  a.SetEditable(false);
  a.AsLayer()->SetTransparent(true);
  FFractal->EndUpdate();
  Rows();
  EXPECT_EQ(FRows.ButtonState(Line("G"), kVisibleButton), S::lbsUnchecked);
  // A's own visible flag is still on and only the hidden G keeps it from showing, hence checked
  // but inactive. An item whose own flag is off, like G above, shows plain unchecked.
  EXPECT_EQ(FRows.ButtonState(Line("A"), kVisibleButton), S::lbsCheckedInactive);
  EXPECT_EQ(FRows.ButtonState(Line("A"), kEditableButton), S::lbsUnchecked);
  // Hiding G affects only the visible button: A's transparent button stays fully checked.
  EXPECT_EQ(FRows.ButtonState(Line("A"), kTransparentButton), S::lbsChecked);
  EXPECT_EQ(FRows.ButtonState(Line("B"), kVisibleButton), S::lbsChecked);
  EXPECT_EQ(FRows.ButtonState(Line("B"), kTransparentButton), S::lbsUnchecked);
}

TEST_F(LayerList, AnItemAndItsMasksFormOneBlockJoinedByConnectors) {
  Tree("A M~ N~ B G( C ) D");
  const struct {
    const char* Caption;
    bool Mask, ToBottom, Separator;
  } kLines[] = {{"A", false, true, false}, {"M", true, true, false}, {"N", true, false, true},
                {"B", false, false, true}, {"G", false, false, true}, {"C", false, false, true},
                {"D", false, false, true}};
  for (const auto& l : kLines) {
    EXPECT_EQ(FRows.IsMaskLine(Line(l.Caption)), l.Mask) << l.Caption;
    // The connector is asked about on mask lines only. M's runs on to the bottom because N follows
    // in the same block; N is the last mask, so its connector ends there.
    if (l.Mask) {
      EXPECT_EQ(FRows.ConnectorToBottom(Line(l.Caption)), l.ToBottom) << l.Caption;
    }
    // A separator closes a whole block, not each line: A and M have none, and the one for their
    // block lies below N.
    EXPECT_EQ(FRows.SeparatorBelow(Line(l.Caption)), l.Separator) << l.Caption;
  }
}

TEST_F(LayerList, AMaskOnlyMaskGreysWhatItShowsAloneButItself) {
  Tree("G( A M~ B ) C");
  FFractal->BeginUpdate();
  // M belongs to A, so showing the mask alone greys A. B is in the same group but has no part in
  // that mask and stays as it was.
  FRows.Row(Line("M")).Item->SetMask(TLayerMask::lmMaskOnly);
  FFractal->EndUpdate();
  Rows();
  EXPECT_TRUE(FRows.Greyed(Line("A")));
  EXPECT_FALSE(FRows.Greyed(Line("M")));
  EXPECT_FALSE(FRows.Greyed(Line("B")));
  EXPECT_FALSE(FRows.Greyed(Line("C")));
  // A mask-only mask of a group greys everything in it.
  Tree("G( A ) K~ C");
  FFractal->BeginUpdate();
  FRows.Row(Line("K")).Item->SetMask(TLayerMask::lmMaskOnly);
  FFractal->EndUpdate();
  Rows();
  EXPECT_TRUE(FRows.Greyed(Line("G")));
  EXPECT_TRUE(FRows.Greyed(Line("A")));
  EXPECT_FALSE(FRows.Greyed(Line("K")));
  EXPECT_FALSE(FRows.Greyed(Line("C")));
}

TEST_F(LayerList, ShiftClickShowsTheItemAloneOrAllItsSiblingsAgain) {
  Tree("A B G( C D ) E");
  // One entry per line, the caption or a dash, read from each item's own flag and not from whether
  // its group is visible.
  const auto visible = [&] {
    std::string text;
    for (int line = 0; line < FRows.Count(); ++line)
      text += FRows.Row(line).Item->Visible() ? FRows.Row(line).Item->Caption() : "-";
    return text;
  };
  SetLayerFlagAlone(*FFractal, *FRows.Row(Line("B")).Item, kVisibleButton);
  // Only B's siblings A, G and E are switched off. C and D keep their own flags although G, which
  // holds them, is now hidden.
  EXPECT_EQ(visible(), "-B-CD-");
  EXPECT_FALSE(FFractal->Updating());
  // B is already the only visible one among its siblings, so the same call now switches all of
  // them on again.
  SetLayerFlagAlone(*FFractal, *FRows.Row(Line("B")).Item, kVisibleButton);
  EXPECT_EQ(visible(), "ABGCDE");
  SetLayerFlagAlone(*FFractal, *FRows.Row(Line("D")).Item, kVisibleButton);
  // D's only sibling is C. The items outside the group keep their flags.
  EXPECT_EQ(visible(), "ABG-DE");
  // Groups have no transparency of their own to switch.
  SetLayerFlagAlone(*FFractal, *FRows.Row(Line("A")).Item, kTransparentButton);
  EXPECT_TRUE(FRows.Row(Line("A")).Item->Transparent());
  EXPECT_FALSE(FRows.Row(Line("B")).Item->Transparent());
}

TEST_F(LayerList, OnlyGroupsSelectedOfferPassThroughFirst) {
  Tree("A* G( B ) C");
  // Starts at a value that is none of the expected modes; the call sets it to the mode that the
  // first choice in the list stands for.
  int min = -1;
  EXPECT_EQ(MergeModeChoices(*FFractal, min), MergeModeDisplayNames());
  EXPECT_EQ(min, static_cast<int>(TMergeMode::mmNormal));
  Tree("A* G*( B ) C");
  // One plain layer in the selection is enough to withhold Pass Through, even with a group
  // selected beside it.
  EXPECT_EQ(MergeModeChoices(*FFractal, min), MergeModeDisplayNames());
  Tree("A G*( B ) C");
  EXPECT_EQ(MergeModeChoices(*FFractal, min), GroupMergeModeNames());
  EXPECT_EQ(min, static_cast<int>(TMergeMode::mmPassThrough));
  // Searching backwards from position 0 can match only at the start, so this tests that the list
  // begins with Pass Through.
  EXPECT_EQ(GroupMergeModeNames().rfind("\"Pass Through\",", 0), 0u);
}

// For a layer the modes run from mmNormal to mmBlue and wrap there. A group has mmPassThrough
// ahead of mmNormal, so stepping on from mmBlue gives mmNormal for A but mmPassThrough for G.
TEST_F(LayerList, MergeModesStepAndWrapByTheActiveItemsKind) {
  Tree("A G( B ) C");
  const struct {
    const char* Caption;
    TMergeMode From;
    int Delta;
    TMergeMode To;
  } kSteps[] = {{"A", TMergeMode::mmBlue, +1, TMergeMode::mmNormal},
                {"A", TMergeMode::mmNormal, -1, TMergeMode::mmBlue},
                {"A", TMergeMode::mmMultiply, -1, TMergeMode::mmNormal},
                {"G", TMergeMode::mmBlue, +1, TMergeMode::mmPassThrough},
                {"G", TMergeMode::mmPassThrough, -1, TMergeMode::mmBlue},
                {"G", TMergeMode::mmNormal, -1, TMergeMode::mmPassThrough}};
  for (const auto& s : kSteps) {
    TLayerItem& item = *FRows.Row(Line(s.Caption)).Item;
    // The step applies to the active item, so the item under test has to be made active before its
    // mode is set and stepped.
    FFractal->SetActiveIndex(item.AbsoluteIndex());
    item.MergeMode().SetValue(static_cast<int>(s.From));
    StepMergeMode(*FFractal, s.Delta);
    EXPECT_EQ(item.MergeModeValue(), s.To) << s.Caption << " " << static_cast<int>(s.From);
  }
}

}  // namespace
}  // namespace zt
