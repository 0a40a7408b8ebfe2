// Layer items: the update protocol (one report per change or bracket with its undo flags, the animation
// controller's changes, reports made while one is delivered) and the keys every item section shares.

#include "engine/LayerItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/tests/LayerTreeFixture.h"
#include "values/AnimatedOrdinal.h"

namespace zt::testing {
namespace {

// Checks what a layer item tells its owner when it changes, and how its settings are read from and
// written to section text. A change outside a bracket is reported at once, while changes between
// BeginUpdate and EndUpdate are gathered into one report. The flags tell the history whether a
// step may merge with the one before, so the tests turn them into short text and compare lists in
// order. The section tests load text into the list, inspect the item or save it again.
std::string FlagsText(TLayerHistoryFlags flags) {
  std::string text;
  // Names are joined in the fixed order of the calls below, so a set of flags has one spelling,
  // such as [always+controller], and no flags give [].
  const auto add = [&](TLayerHistoryFlag flag, const char* name) {
    if (!flags.Contains(flag)) return;
    if (!text.empty()) text += '+';
    text += name;
  };
  add(TLayerHistoryFlag::lhAddFirst, "first");
  add(TLayerHistoryFlag::lhAddAlways, "always");
  add(TLayerHistoryFlag::lhRecalculating, "recalc");
  add(TLayerHistoryFlag::lhControllerChange, "controller");
  return "[" + text + "]";
}

// An item in the root list whose reports, redraws and preview locks are recorded as text.
class LayerItemUpdates : public LayerTreeTest {
 protected:
  // The item belongs to FList and FItem merely refers to it. The hooks are attached after it was
  // added, so nothing from the setup is recorded.
  LayerItemUpdates() : FItem(AddItem(FList, "A")) {
    FItem.OnUpdate = [this](TLayerItem*, TLayerHistoryFlags flags, const std::string& description) {
      FReports.push_back(FlagsText(flags) + " " + description);
    };
    FItem.OnRedraw = [this](TLayerItem*) { ++FRedraws; };
    FItem.OnLockPreview = [this](TLayerItem*) { ++FLocks; };
  }
  // Returns the reports and empties the list, so the next check sees only what came after this
  // one.
  std::vector<std::string> TakeReports() { return std::exchange(FReports, {}); }

  TTestLayerItem& FItem;
  std::vector<std::string> FReports;
  int FRedraws = 0;
  int FLocks = 0;
};

// A new item starts with an open bracket. Adding it to the list reports nothing; the first
// EndUpdate closes that bracket and delivers the single report.
TEST_F(LayerTreeTest, NewItemReportsItsFirstChangeOnceWithEmptyFlags) {
  auto item = std::make_unique<TTestLayerItem>(&FDocument);
  std::vector<std::string> reports;
  item->OnUpdate = [&](TLayerItem*, TLayerHistoryFlags flags, const std::string& description) {
    reports.push_back(FlagsText(flags) + description);
  };
  // Taken before the move, because the unique pointer is empty once the list owns the item.
  TTestLayerItem& attached = *item;
  EXPECT_TRUE(attached.Visible());
  EXPECT_TRUE(attached.Editable());
  EXPECT_EQ(attached.OpacityValue(), 100);
  EXPECT_EQ(attached.MergeModeValue(), TMergeMode::mmNormal);
  FList.Add(std::move(item));
  EXPECT_TRUE(reports.empty());
  attached.EndUpdate();
  EXPECT_EQ(reports, (std::vector<std::string>{"[]"}));
  EXPECT_EQ(attached.AppliedCount(), 1);
}

// The first opacity change is marked always and starts a step; those directly after it are marked
// first and can join it. The merge mode change breaks the run, so the next opacity change starts
// over with always.
TEST_F(LayerItemUpdates, OpacityChangesOfOneRunMergeUntilAnotherChangeComesBetween) {
  FItem.Opacity().SetValue(80);
  FItem.Opacity().SetValue(70);
  FItem.Opacity().SetValue(60);
  FItem.MergeMode().SetValue(static_cast<std::int32_t>(TMergeMode::mmMultiply));
  FItem.Opacity().SetValue(50);
  FItem.Opacity().SetValue(40);
  EXPECT_EQ(TakeReports(), (std::vector<std::string>{"[always] Layer Opacity", "[first] Layer Opacity",
                                                     "[first] Layer Opacity", "[always] Merge Mode",
                                                     "[always] Layer Opacity", "[first] Layer Opacity"}));
  EXPECT_EQ(FItem.OpacityValue(), 40);
  EXPECT_EQ(FItem.MergeModeValue(), TMergeMode::mmMultiply);
  // Six changes, six redraws and six preview locks: merging concerns the history and saves no
  // drawing.
  EXPECT_EQ(FRedraws, 6);
  EXPECT_EQ(FLocks, 6);

  // The same value again changes nothing.
  FItem.Opacity().SetValue(40);
  EXPECT_TRUE(TakeReports().empty());
  // A new undo step is asked for explicitly.
  FItem.ResetUpdateAction();
  // Without the reset this would be marked first, as opacity was still the last action.
  FItem.Opacity().SetValue(30);
  EXPECT_EQ(TakeReports(), (std::vector<std::string>{"[always] Layer Opacity"}));
}

TEST_F(LayerItemUpdates, PlainChangesReportEmptyFlagsAndOnlyWhenSomethingChanged) {
  FItem.SetCaption("B");
  FItem.SetCaption("B");
  FItem.SetEditable(false);
  FItem.SetSelected(true);
  // Caption, editable and selected do not alter the picture, so they report without a redraw;
  // visibility does both.
  EXPECT_EQ(FRedraws, 0);
  FItem.SetVisible(false);
  FItem.SetVisible(false);
  EXPECT_EQ(TakeReports(), (std::vector<std::string>{"[] ", "[] ", "[] ", "[] "}));
  EXPECT_EQ(FRedraws, 1);
  EXPECT_EQ(FLocks, 1);
  // The opposite case, a redraw without any report.
  FItem.Redraw();
  EXPECT_TRUE(TakeReports().empty());
  EXPECT_EQ(FRedraws, 2);
}

TEST_F(LayerItemUpdates, ABracketReportsOnceWithItsDescriptionAndDifferentActionsNeverMerge) {
  FItem.BeginUpdate();
  FItem.SetCaption("B");
  FItem.Opacity().SetValue(50);
  FItem.BeginUpdate();
  FItem.SetVisible(false);
  // Closing the inner bracket delivers nothing, and its text is dropped in favour of the outer
  // one.
  FItem.EndUpdate("Inner");
  EXPECT_TRUE(TakeReports().empty());
  EXPECT_EQ(FRedraws, 0);
  FItem.EndUpdate("Layer Properties");
  // A pending undoable change is not turned back into a plain one by the caption.
  EXPECT_EQ(TakeReports(), (std::vector<std::string>{"[always] Layer Properties"}));
  // Opacity and visibility both ask for a redraw, but the bracket holds them back and lets one
  // through at its end.
  EXPECT_EQ(FRedraws, 1);

  // Opacity and another action in one bracket: the step never merges, neither with the one before nor after.
  FItem.Opacity().SetValue(45);
  FItem.BeginUpdate();
  FItem.Opacity().SetValue(40);
  // A fresh action matches no other, so the bracket is marked always although it follows an
  // opacity change, and so is the opacity change after it. The empty text leaves the earlier
  // description standing.
  FItem.RequestUpdate(NewUpdateAction(), "");
  FItem.EndUpdate();
  FItem.Opacity().SetValue(35);
  EXPECT_EQ(TakeReports(), (std::vector<std::string>{"[first] Layer Opacity", "[always] Layer Opacity",
                                                     "[always] Layer Opacity"}));
  // The undo text of the last report stays until another replaces it.
  FItem.BeginUpdate();
  // Changed asks for a plain report, so the flags are empty while the description is still the old
  // one.
  FItem.Changed();
  FItem.EndUpdate();
  EXPECT_EQ(TakeReports(), (std::vector<std::string>{"[] Layer Opacity"}));
}

// A controller change with a new history state marks a pending undoable update as always plus
// controller. Without that flag the pending update becomes a plain one, and an update that was
// plain already stays plain in spite of the flag.
TEST_F(LayerItemUpdates, ControllerChangesTurnPendingUpdatesAndStartANewStep) {
  struct TCase {
    const char* Name;
    bool Undoable;
    TLayerControllerFlags Flags;
    const char* Report;
  };
  const TCase cases[] = {
      {"undoable, new history state", true, {TLayerControllerFlag::lcNewHistoryState}, "[always+controller] Layer Opacity"},
      {"undoable, same state", true, {}, "[] Layer Opacity"},
      {"plain, new history state", false, {TLayerControllerFlag::lcNewHistoryState}, "[] Layer Opacity"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Switches between 50 and 60 so that the value really changes; setting the present value would
    // report nothing. The report is then discarded, leaving opacity as the last action.
    FItem.Opacity().SetValue(FItem.OpacityValue() == 50 ? 60 : 50);
    TakeReports();
    FItem.BeginUpdate();
    if (c.Undoable) {
      FItem.Opacity().SetValue(FItem.OpacityValue() - 1);
    } else {
      FItem.Changed();
    }
    FItem.NotifyControllerChange(c.Flags);
    // The special state needs both an undoable update and the flag; the other two cases remain in
    // the ordinary changing state.
    EXPECT_EQ(FItem.UpdateState(), c.Undoable && !c.Flags.Empty() ? TLayerUpdateState::luControllerChange
                                                                   : TLayerUpdateState::luChanging);
    FItem.EndUpdate();
    EXPECT_EQ(TakeReports(), std::vector<std::string>{c.Report});
  }

  // Idle: nothing to report, but the next change of the same action starts a new step.
  FItem.Opacity().SetValue(20);
  FItem.Opacity().SetValue(21);
  TakeReports();
  // Outside a bracket there is no update to turn. The call still forgets the last action,
  // otherwise 22 would be marked first like 21.
  FItem.NotifyControllerChange({TLayerControllerFlag::lcNewHistoryState});
  EXPECT_EQ(FItem.UpdateState(), TLayerUpdateState::luIdle);
  EXPECT_TRUE(TakeReports().empty());
  FItem.Opacity().SetValue(22);
  EXPECT_EQ(TakeReports(), (std::vector<std::string>{"[always] Layer Opacity"}));
}

// A change made inside the OnUpdate hook is not reported from within it but gets its own report
// afterwards, so the hook is not entered again while it runs.
TEST_F(LayerItemUpdates, ChangesMadeWhileAReportIsDeliveredFollowItOnceApplied) {
  int applied = 0;
  FItem.OnUpdate = [&](TLayerItem*, TLayerHistoryFlags flags, const std::string& description) {
    FReports.push_back(FlagsText(flags) + " " + description);
    if (FReports.size() == 1) {
      FItem.SetCaption("changed while reporting");
      FItem.Redraw();
      // One redraw came from the opacity change, before its report, and the second from the call
      // just above.
      EXPECT_EQ(FRedraws, 2);  // redraws are not held back
    }
    // Noted at the end of each report; the last one wins. The count is one higher afterwards, so
    // the item applies a change only after its report has returned.
    applied = FItem.AppliedCount();
  };
  FItem.Opacity().SetValue(10);
  EXPECT_EQ(TakeReports(), (std::vector<std::string>{"[always] Layer Opacity", "[] Layer Opacity"}));
  EXPECT_EQ(applied, FItem.AppliedCount() - 1);
}

TEST_F(LayerItemUpdates, ResizeStoresTheSizeInsideOneBracketAndOnlyWhenItChanges) {
  // Adding the item has already applied something, so the test counts from here.
  const int applied = FItem.AppliedCount();
  // The item starts at 0 by 0, so this is no change and must not reach the resize hook.
  FItem.Resize(0, 0);
  EXPECT_EQ(FItem.ResizedCount(), 0);
  FItem.Resize(640, 480);
  FItem.SetWidth(800);
  FItem.SetHeight(600);
  FItem.SetHeight(600);
  EXPECT_EQ(FItem.ResizedCount(), 3);
  // Three real changes end three brackets, and none of them produces a report: a new size is
  // applied without becoming a history step.
  EXPECT_EQ(FItem.AppliedCount(), applied + 3);
  EXPECT_EQ(FItem.Width(), 800);
  EXPECT_EQ(FItem.Height(), 600);
  EXPECT_TRUE(TakeReports().empty());
}

// ---- the common keys of item sections ----

// Written settings on one line after the label, as a line of at most 70 columns need not hold them.
std::string OneLine(std::string text) {
  // Turns a line break with its two-space indent into one space, so "item:" and the settings below
  // it share a line. The final line break has no indent after it and stays. Every pass removes one
  // break, so the loop ends.
  for (std::size_t pos; (pos = text.find("\n  ")) != std::string::npos;) text.replace(pos, 3, " ");
  return text;
}

class LayerItemSections : public LayerTreeTest {
 protected:
  // The one item read from an "item" section with Settings.
  TTestLayerItem& Read(const std::string& settings) {
    // Loading replaces what the list held, so item 0 is the one just read, even when a test calls
    // this repeatedly.
    Load(FList, "item:\n  " + settings + "\n", 1);
    return static_cast<TTestLayerItem&>(FList.GetItem(0));
  }
};

TEST_F(LayerItemSections, KeysThatAreMissingTakeTheSectionDefaults) {
  TTestLayerItem& item = Read("caption=\"Top\"");
  EXPECT_EQ(item.Caption(), "Top");
  // A missing opacity reads as 50 here, although a newly made item starts at 100; the section
  // default is separate from the constructor's.
  EXPECT_EQ(item.OpacityValue(), 50);
  EXPECT_EQ(item.MergeModeValue(), TMergeMode::mmNormal);
  EXPECT_TRUE(item.Visible());
  EXPECT_TRUE(item.Editable());
  EXPECT_FALSE(item.Selected());
}

TEST_F(LayerItemSections, KeysAreReadAndWrittenBackToTheSameText) {
  struct TCase {
    std::string Settings;
    std::string Written;  // empty: the settings themselves
  };
  // The writer prefers names to numbers, drops quotes that are not needed and leaves out a normal
  // merge mode, while opacity is written even at 100. The cases with their own expected text show
  // these changes.
  const TCase cases[] = {
      {"caption=\"A\" opacity=100 selected=no", ""},
      {"caption=\"B\" opacity=25 visible=no editable=no selected=yes mergemode=multiply", ""},
      {"caption=\"C\" opacity=70 selected=no mergemode=3", "caption=\"C\" opacity=70 selected=no mergemode=screen"},
      {"caption=\"D\" opacity=0@#0LL100@#320 selected=no mergemode=darken@#0LL\"hsladd\"@#160",
       "caption=\"D\" opacity=0@#0LL100@#320 selected=no mergemode=darken@#0LLhsladd@#160"},
      {"caption=\"E\" opacity=100 selected=no mergemode=normal", "caption=\"E\" opacity=100 selected=no"},
      {"caption=\"F\" opacity=100 selected=no mask=maskonly transparent=yes", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Settings);
    Read(c.Settings);
    const std::string expected = "item: " + (c.Written.empty() ? c.Settings : c.Written) + "\n";
    const std::string written = Save(FList);
    EXPECT_EQ(OneLine(written), expected);
    // Reads the written text once more: whatever was normalised the first time must now come out
    // unchanged.
    Load(FList, written, 1);
    EXPECT_EQ(OneLine(Save(FList)), expected);
  }
}

TEST_F(LayerItemSections, UserInterfaceStateIsWrittenOnlyWhenAskedFor) {
  Read("caption=\"B\" opacity=25 visible=no editable=no selected=yes");
  // Editable and selected are left out with an empty option set, but visible=no remains, as it
  // belongs to the layer itself.
  EXPECT_EQ(Save(FList, {}), "item:\n  caption=\"B\" opacity=25 visible=no\n");
}

TEST_F(LayerItemSections, BadValuesAreRefusedWithTheReadersError) {
  // Switches take words, so 1 is no substitute for yes. Opacity ends at 0 and 100, and a bad value
  // is refused even when it comes second in a list. Merge modes may be numbers, as 3 was above,
  // but 20 is out of range.
  for (const std::string settings : {"visible=maybe", "editable=1", "selected=1", "opacity=101", "opacity=-1",
                                     "opacity=half", "opacity=50@#0LL101@#160", "mergemode=20", "mergemode=glow",
                                     "mask=sometimes"}) {
    SCOPED_TRACE(settings);
    EXPECT_THROW(Read("caption=\"X\" " + settings), EInvalidParFile);
  }
}

TEST_F(LayerItemSections, ASectionOfAnotherKindIsRefusedWhenTheItemMeetsItsLabel) {
  TTestLayerItem& item = AddItem(FList, "A");
  TParReader reader(*TEntryStream::CreateFromContents("group:\n  items=0\n"));
  // The error leaves LoadFromPar halfway, so the bracket it opened must be closed on the way out.
  EXPECT_THROW(item.LoadFromPar(reader), EInvalidParFile);
  // The item's bracket was closed: a change is reported at once.
  bool reported = false;
  item.OnUpdate = [&](TLayerItem*, TLayerHistoryFlags, const std::string&) { reported = true; };
  // With a bracket still open this report would wait for an EndUpdate that nobody calls.
  item.SetCaption("after");
  EXPECT_TRUE(reported);

  TParReader own(*TEntryStream::CreateFromContents("item:\n  caption=\"read\" opacity=10\n"));
  // The failed attempt must not spoil the item: the same object reads a proper section afterwards.
  item.LoadFromPar(own);
  EXPECT_EQ(item.Caption(), "read");
  EXPECT_EQ(item.OpacityValue(), 10);
}

}  // namespace
}  // namespace zt::testing
