// The fractal document: a new document, the update protocol and how edits fold into undo steps, the controller's
// reports, the active item, priorities, the settings' limits, credits, the layer operations, and the calculation
// with the timer and the display. The suites that calculate end in "Threads".

#include "document/Fractal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "document/FractalVisitors.h"
#include "engine/opengl/AcceleratedUpdateManager.h"
#include "engine/tests/support/TestLayerItems.h"
#include "foundation/settings/ConfigManager.h"
#include "formula/parameters/ParReader.h"
#include "document/tests/support/TestFractal.h"

namespace zt {
namespace {

using testing::TRecordingCustomFractal;
using testing::TRecordingFractal;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

// A fixed owner makes the expected credits independent of the settings of the computer that runs
// the tests.
constexpr const char* kOwner = "Ann Owner";

// Waits up to 60 s for Condition.
bool WaitUntil(const std::function<bool()>& condition) {
  // 12000 rounds of 5 ms make up the 60 s. The condition is tested before the first sleep, so one
  // that already holds costs no time.
  for (int i = 0; i < 12000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// Captions of the flat list, blank-separated, with "*" after the active item and "+" after other selected ones.
std::string Flat(TCustomFractal& fractal) {
  // Members of a group follow the group without brackets, and an active item gets only its "*"
  // even when it is selected. "C* B A+" therefore means that "C" is active, "B" is not selected
  // and "A" is selected as well.
  std::string text;
  for (std::int32_t i = 0; i < fractal.All().Count(); ++i) {
    TLayerItem& item = fractal.All().GetItem(i);
    if (!text.empty()) text += ' ';
    text += item.Caption();
    if (&item == fractal.ActiveItem())
      text += '*';
    else if (item.Selected())
      text += '+';
  }
  return text;
}

// A reader over a body of sections, standing before the first.
std::unique_ptr<TParReader> SectionReader(const std::string& text) {
  return std::make_unique<TParReader>(*TEntryStream::CreateFromContents(text));
}

// Gives each test a 32 x 24 document that records its undo requests as "add Name" or "update
// Name", where "add" makes a new step and "update" changes the last one. TakeHistory hands the
// records over and empties the list, so a check covers only what happened since the one before.
class FractalTest : public ::testing::Test {
 protected:
  // The owner is set first because a new document takes its credit from it. The histories are
  // emptied last, so the resize leaves no record. Some tests call this again for each case of a
  // table: the document is replaced then, but Changes goes on counting.
  void SetUp() override {
    ConfigManager()->General().SetOwner(kOwner);
    F = CreateFractal<TRecordingCustomFractal>(TCalculationPurpose::cpNormal);
    F->Resize(32, 24);
    F->OnChange = [this](TObject*) { ++Changes; };
    F->TakeHistory();
    F->TakeLayerHistory();
  }

  // Three top-level layers "C", "B", "A" (top first) over nothing else: the background is renamed "A".
  void ThreeLayers() {
    // A new layer goes above the active item and becomes active itself, so "B" and then "C" end up
    // in the order C, B, A with "C" active.
    F->All().GetItem(0).SetCaption("A");
    F->AddNewLayer("B");
    F->AddNewLayer("C");
    F->TakeHistory();
  }

  // One bracket in which Item reports Flags.
  void ItemReports(TLayerItem& item, TLayerHistoryFlags flags, const std::string& description = "Edit") {
    // Calls the item's handler directly, which lets a test choose the flags freely. The bracket
    // makes sure that the report is processed once, at its end.
    F->BeginUpdate();
    item.OnUpdate(&item, flags, description);
    F->EndUpdate();
  }

  std::unique_ptr<TRecordingCustomFractal> F;
  // The number of processed updates, counted by the OnChange handler.
  int Changes = 0;
};

// ---- a new document ----

TEST_F(FractalTest, ANewDocumentHasOneActiveBackgroundLayerTheDefaultsAndOneCreditOfTheOwnerToday) {
  auto fresh = CreateFractal<TCustomFractal>(TCalculationPurpose::cpThumbnail);
  EXPECT_EQ(Flat(*fresh), "Background*");
  EXPECT_EQ(fresh->ActiveLayer(), fresh->All().GetLayer(0));
  EXPECT_EQ(fresh->ActiveLayer()->CalculationPurpose(), TCalculationPurpose::cpThumbnail);
  EXPECT_EQ(fresh->Width(), 0);
  EXPECT_EQ(fresh->Height(), 0);
  EXPECT_EQ(fresh->Resolution().Value(), "300");
  EXPECT_EQ(fresh->Gamma().Value(), "2.2");
  ASSERT_EQ(fresh->CreditCount(), 1);
  EXPECT_EQ(fresh->GetCredit(0).Author(), kOwner);
  // A date is a number of days with the time as its fraction, so rounding down leaves today.
  EXPECT_EQ(fresh->GetCredit(0).Date(), std::floor(Now()));
  EXPECT_EQ(fresh->Comments(), ConfigManager()->Fractal().GetComments());
  EXPECT_EQ(fresh->Concurrency(), TCalculateConcurrency::ccSingleThreaded);
  // A document of 0 x 0 pixels has nothing to calculate and counts as finished from the start.
  EXPECT_TRUE(fresh->Finished());
  EXPECT_FALSE(fresh->IsAnimated());
}

// ---- the update protocol ----

TEST_F(FractalTest, UnchangedSizeCaptionAndCommentsRequestNothingWhileChangesAreOneStepOrOneUpdate) {
  F->Resize(32, 24);
  F->SetCaption(F->Caption());
  F->SetComments(F->Comments());
  EXPECT_EQ(F->TakeHistory(), Strings{});
  EXPECT_EQ(Changes, 0);

  F->Resize(40, 24);
  EXPECT_EQ(F->TakeHistory(), Strings{"add Image Size"});
  EXPECT_EQ(F->All().GetItem(0).Width(), 40);
  F->SetCaption("Title");
  F->SetComments("A comment");
  // Title and comments only update the step that is there, so it keeps the name "Image Size" from
  // the resize before.
  EXPECT_EQ(F->TakeHistory(), (Strings{"update Image Size", "update Image Size"}));
  EXPECT_EQ(Changes, 3);

  // Nested brackets are processed once, at the outermost end.
  F->BeginUpdate();
  F->BeginUpdate();
  F->SetCaption("Other");
  F->EndUpdate("Inner");
  EXPECT_EQ(Changes, 3);
  F->SetComments("Other comment");
  F->EndUpdate();
  EXPECT_EQ(Changes, 4);
  // The inner bracket's name lasts although the outer one closes without a name and another change
  // came in between.
  EXPECT_EQ(F->TakeHistory(), Strings{"update Inner"});
}

// With lhAddFirst a layer adds a step only when the last step was not its own: two reports of
// layer 0 give "add, update", while layer 1 in between gives three "add". A plain change and a
// change of the controller do not make the step the layer's own, so the layer's next lhAddFirst
// adds again.
TEST_F(FractalTest, ItemReportsFoldIntoUndoSteps) {
  const TLayerHistoryFlags addFirst{TLayerHistoryFlag::lhAddFirst};
  const TLayerHistoryFlags addAlways{TLayerHistoryFlag::lhAddAlways};
  const TLayerHistoryFlags controller{TLayerHistoryFlag::lhAddFirst, TLayerHistoryFlag::lhControllerChange};
  struct TReport {
    int Layer;
    TLayerHistoryFlags Flags;
  };
  const struct {
    const char* Name;
    std::vector<TReport> Reports;
    Strings History;
  } cases[] = {
      {"one layer twice", {{0, addFirst}, {0, addFirst}}, {"add Edit", "update Edit"}},
      {"another layer between", {{0, addFirst}, {1, addFirst}, {0, addFirst}}, {"add Edit", "add Edit", "add Edit"}},
      {"always adds", {{0, addAlways}, {0, addAlways}}, {"add Edit", "add Edit"}},
      {"a plain change updates", {{0, {}}, {0, addFirst}, {0, {}}}, {"update Edit", "add Edit", "update Edit"}},
      {"the controller's change is no layer's", {{0, controller}, {0, addFirst}}, {"add Edit", "add Edit"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Starts again with a new document, because the one before still remembers which layer made
    // the last step.
    SetUp();
    F->AddNewLayer("Second");
    // A step of the document's own: no layer made the last one.
    F->RequestUpdate(TFractalHistoryMode::fhAdd, "Start");
    F->TakeHistory();
    for (const TReport& report : c.Reports) ItemReports(F->All().GetItem(report.Layer), report.Flags);
    EXPECT_EQ(F->TakeHistory(), c.History);
  }
}

TEST_F(FractalTest, ARecalculatingLayerSavesItsDataAsAStepOrAsPartOfTheStepItContinues) {
  TLayerItem& layer = F->All().GetItem(0);
  const TLayerHistoryFlags recalculating{TLayerHistoryFlag::lhAddAlways, TLayerHistoryFlag::lhRecalculating};
  ItemReports(layer, recalculating);
  F->BeginHistoryBlock();
  ItemReports(layer, recalculating);
  ItemReports(layer, recalculating);
  F->EndHistoryBlock();
  ItemReports(layer, {TLayerHistoryFlag::lhRecalculating});
  // Report by report: the first adds a step; the second adds one as the first of the block; the
  // third continues the block and updates; the fourth lacks lhAddAlways and updates. The layer's
  // data follows the same choice as the document's step, or undo would pair a step with the wrong
  // data.
  EXPECT_EQ(F->TakeLayerHistory(),
            (Strings{"add Background", "add Background", "update Background", "update Background"}));
  EXPECT_EQ(F->TakeHistory(), (Strings{"add Edit", "add Edit", "update Edit", "update Edit"}));
}

// In a block the first request adds the step and the later ones update it. A block within a block
// continues the same step, and only the outermost end closes it, so "After" adds again.
TEST_F(FractalTest, AHistoryBlockAndARepeatedOriginMakeOneStep) {
  F->BeginHistoryBlock();
  for (int i = 0; i < 3; ++i) F->RequestUpdate(TFractalHistoryMode::fhAdd, "Block");
  F->BeginHistoryBlock();
  F->RequestUpdate(TFractalHistoryMode::fhAdd, "Nested");
  F->EndHistoryBlock();
  F->EndHistoryBlock();
  F->RequestUpdate(TFractalHistoryMode::fhAdd, "After");
  EXPECT_EQ(F->TakeHistory(),
            (Strings{"add Block", "update Block", "update Block", "update Nested", "add After"}));

  // Only the addresses of these two variables matter, as marks that tell two origins apart; their
  // values are not used.
  int pan = 0;
  int other = 0;
  for (const void* origin : {static_cast<const void*>(&pan), static_cast<const void*>(&pan),
                             static_cast<const void*>(&other), static_cast<const void*>(&other), static_cast<const void*>(nullptr)}) {
    // A request is folded into the step before it when both carry the same origin, as in a drag
    // that sends many small changes. A null origin stands for none, so the last request adds its
    // own step.
    F->SetUpdateOrigin(origin);
    F->RequestUpdate(TFractalHistoryMode::fhAdd, "Pan");
  }
  EXPECT_EQ(F->TakeHistory(), (Strings{"add Pan", "update Pan", "add Pan", "update Pan", "add Pan"}));
}

TEST_F(FractalTest, TheHigherRequestOfABracketNamesTheStepUnlessTheBracketNamesIt) {
  using M = TFractalHistoryMode;
  const struct {
    M First;
    const char* FirstText;
    M Second;
    const char* SecondText;
    const char* Closing;
    const char* Expected;
  } cases[] = {
      {M::fhUpdate, "A", M::fhAdd, "B", "", "add B"},
      {M::fhAdd, "B", M::fhUpdate, "A", "", "add B"},
      {M::fhAdd, "B", M::fhAdd, "A", "", "add B"},
      {M::fhUpdate, "A", M::fhAdd, "", "", "add A"},
      {M::fhUpdate, "A", M::fhAdd, "B", "C", "add C"},
      {M::fhNothing, "A", M::fhUpdate, "B", "", "update B"},
  };
  // The modes rank as fhNothing, fhUpdate, fhAdd, and the higher one brings its text along
  // whichever came first. Between equal modes the first text stays, an empty text displaces
  // nothing, and a name given to the closing EndUpdate overrides both.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    F->BeginUpdate();
    F->RequestUpdate(c.First, c.FirstText);
    F->RequestUpdate(c.Second, c.SecondText);
    F->EndUpdate(c.Closing);
    EXPECT_EQ(F->TakeHistory(), Strings{c.Expected});
  }
  // Nothing is processed while a bracket is open; fhNothing processes without a step.
  F->BeginUpdate();
  F->RequestUpdate(TFractalHistoryMode::fhNothing, "X");
  // Read after the request and before the end of the bracket: had the request been processed at
  // once, it would be counted here already and closing the bracket would add nothing.
  const int changes = Changes;
  F->EndUpdate();
  EXPECT_EQ(Changes, changes + 1);
  EXPECT_EQ(F->TakeHistory(), Strings{});
}

// An item that records what the controller tells it.
class TControllerItem : public testing::TTestLayerItem {
 public:
  using TTestLayerItem::TTestLayerItem;
  // Notes whether the controller's change begins a new history state, then lets the base class do
  // its own work.
  void NotifyControllerChange(TLayerControllerFlags flags) override {
    Notes.push_back(flags.Contains(TLayerControllerFlag::lcNewHistoryState) ? "new" : "same");
    TTestLayerItem::NotifyControllerChange(flags);
  }
  Strings Notes;
};

TEST_F(FractalTest, TheControllersEndUpdateModesAddUpdateOrDoNothing) {
  auto owned = std::make_unique<TControllerItem>(F.get());
  // The reference is taken before the list becomes the owner, because the pointer is empty after
  // the move.
  TControllerItem& item = *owned;
  F->Items().Add(std::move(owned));
  // Closes the item's own update bracket only now that it belongs to the list, and the next line
  // drops whatever that recorded.
  item.EndUpdate();
  F->TakeHistory();
  TAnimationController& controller = F->AnimationController();
  TAnimationController other;
  // Plays the controller's part by calling both of its events in order, so a test can name a
  // sender and a mode that an ordinary edit would not produce.
  const auto report = [&](TAnimationController* sender, TControllerHistoryMode mode) {
    controller.OnBeginUpdate(sender);
    controller.OnEndUpdate(sender, mode, "Key");
  };
  const struct {
    TAnimationController* Sender;
    TControllerHistoryMode Mode;
    const char* History;  // empty: none
    const char* Note;     // empty: the items are told nothing
  } cases[] = {
      {&controller, chAddFirst, "add Key", "new"},   {&controller, chAddFirst, "update Key", "same"},
      {&other, chAddFirst, "add Key", "new"},        {&other, chAddAlways, "add Key", "new"},
      {&other, chUpdate, "update Key", ""},          {&other, chNothing, "", ""},
      {&other, chAddFirst, "add Key", "new"},
  };
  // The cases build on one another, so their order matters. chAddFirst adds when another sender
  // reports and updates when the same one repeats. The last case adds again for "other" because
  // the reports before it ended its run.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.History) + " " + std::to_string(c.Mode));
    const int changes = Changes;
    report(c.Sender, c.Mode);
    EXPECT_EQ(F->TakeHistory(), *c.History ? Strings{c.History} : Strings{});
    // Taking the notes and clearing them in one go keeps one case's notes out of the next.
    EXPECT_EQ(std::exchange(item.Notes, {}), *c.Note ? Strings{c.Note} : Strings{});
    EXPECT_FALSE(F->Updating());
    // All modes but chNothing count as one processed update, also chUpdate, of which the items are
    // told nothing.
    EXPECT_EQ(Changes, changes + (c.Mode == chNothing ? 0 : 1));
  }
  // A frame change of the document's own controller is one update.
  controller.SetFrameIndex(5);
  // The loop has emptied the history, so the one record left belongs to the frame change.
  EXPECT_EQ(F->History.size(), 1u);
}

// ---- the active item and the priorities ----

TEST_F(FractalTest, ActivatingAnItemSelectsItShowsItAndMakesItTheOnlyEditableOneOfItsList) {
  ThreeLayers();
  EXPECT_EQ(Flat(*F), "C* B A");
  TLayerItem& a = F->All().GetItem(2);
  F->BeginUpdate();
  a.SetVisible(false);
  for (int i = 0; i < 3; ++i) F->All().GetItem(i).SetEditable(false);
  F->EndUpdate();
  // "A" is hidden and locked and was not selected. Activating it undoes all of this and clears the
  // selection of the others, while "C" stays locked.
  F->SetActiveIndex(2);
  EXPECT_EQ(Flat(*F), "C B A*");
  EXPECT_TRUE(a.Visible());
  EXPECT_TRUE(a.Editable());
  EXPECT_FALSE(F->All().GetItem(0).Editable());
  EXPECT_TRUE(F->HasEditableLayers());
  // Activating a selected item keeps the selection.
  F->All().GetItem(0).SetSelected(true);
  F->SetActiveIndex(0);
  EXPECT_EQ(Flat(*F), "C* B A+");
  // Both counts are 2 here because the selected items are all layers; a group would be counted
  // only by the first.
  EXPECT_EQ(F->GetNumSelected(), 2);
  EXPECT_EQ(F->GetNumSelectedLayers(), 2);
  // An index outside the tree changes nothing.
  F->TakeHistory();
  // -1 and 3 are the nearest indices outside 0 to 2. The exception must come before anything is
  // changed, which the checks of the index, the selection, the bracket and the history confirm.
  for (std::int32_t index : {-1, 3}) EXPECT_THROW(F->SetActiveIndex(index), std::out_of_range);
  EXPECT_EQ(F->ActiveIndex(), 0);
  EXPECT_EQ(Flat(*F), "C* B A+");
  EXPECT_FALSE(F->Updating());
  EXPECT_EQ(F->TakeHistory(), Strings{});
}

// The priority is the flat index, plus 16384 for the active layer, plus 32768 for a layer that
// shows, that is, one both visible and not fully transparent. At index 2, active but hidden, this
// gives 2 + 16384 = 16386.
TEST_F(FractalTest, PrioritiesFollowTheIndexTheActiveLayerAndWhatShows) {
  ThreeLayers();
  const struct {
    std::int32_t Active;
    bool Visible;
    std::int32_t Opacity;
    std::int32_t Expected;  // of the layer at index 2
  } cases[] = {
      {2, false, 100, 16386},
      {2, true, 100, 16386 + 32768},
      {2, true, 0, 16386},
      {0, true, 50, 2 + 32768},
      {0, false, 50, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    // Must come before the visibility is set, because activating an item makes it visible and
    // would undo the hidden cases.
    F->SetActiveIndex(c.Active);
    TLayer& layer = *F->All().GetLayer(2);
    F->BeginUpdate();
    layer.SetVisible(c.Visible);
    layer.Opacity().SetValue(c.Opacity);
    F->EndUpdate();
    EXPECT_EQ(layer.GetPriority(), c.Expected);
    // The layer at index 1 is visible and not active in these cases, so its priority must not move
    // when its neighbour changes.
    EXPECT_EQ(F->All().GetLayer(1)->GetPriority(), 1 + 32768);
  }
}

// ---- settings ----

TEST_F(FractalTest, ResolutionAndGammaOutsideTheirLimitsAreRefused) {
  const struct {
    bool Gamma;
    const char* Text;
    bool Accepted;
  } cases[] = {
      {false, "0.5", false}, {false, "10001", false}, {false, "1", true},  {false, "10000", true},
      {false, "abc", false}, {true, "0.05", false},    {true, "11", false}, {true, "0.1", true},
      {true, "10", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TFloatValue& value = c.Gamma ? F->Gamma() : F->Resolution();
    const std::string before = c.Gamma ? "2.2" : "300";
    // Back to the default first, so the refused text is compared with a known value; the history
    // is then emptied so that this reset is not counted.
    value.SetValue(before);
    F->TakeHistory();
    // A value outside the limits is turned down without an exception: the old text stays and no
    // step is made. Both ends of a range are accepted.
    value.SetValue(c.Text);
    EXPECT_EQ(value.Value(), c.Accepted ? c.Text : before);
    EXPECT_EQ(F->TakeHistory().size(), c.Accepted ? 1u : 0u);
  }
}

TEST_F(FractalTest, AntiAliasingDoublesTheItemsAndPixelCoordinatesAreTheActiveLayers) {
  F->SetAntiAliasing(true);
  EXPECT_EQ(F->TakeHistory(), Strings{"add Anti-aliasing"});
  EXPECT_EQ(F->AntiAliasingScale(), 2);
  EXPECT_EQ(F->All().GetItem(0).Width(), 64);
  EXPECT_EQ(F->All().GetItem(0).Height(), 48);
  // New items take the doubled size too.
  EXPECT_EQ(F->AddNewLayer("New").Width(), 64);
  F->SetAntiAliasing(true);
  // Switching on what is already on adds nothing, so the new layer's step is the only one here.
  EXPECT_EQ(F->TakeHistory(), Strings{"add New Layer"});

  TComplexValue point;
  // The point is given in the document's pixels. With a scale of 2, (16, 12) is the layer's pixel
  // (32, 24), and since both ways end in the same mapping the results can be compared exactly.
  F->GetActiveLayerPixelCoordinates(16, 12, point);
  TComplexValue expected;
  F->ActiveLayer()->Mapping().GetPixelCoordinates(32, 24, expected);
  EXPECT_EQ(point.RealValue(), expected.RealValue());
  EXPECT_EQ(point.ImagValue(), expected.ImagValue());
}

// ---- credits ----

TEST_F(FractalTest, CreditsFollowTheOwnerAndAnEditBackToAnEarlierAuthorsStateDropsTheLaterAuthors) {
  // As a load does it: credits from the text, not recorded as a change.
  F->SetRecordChanges(false);
  F->SetCreditsText("Bob;1/2/2020;Carl;3/4/2019");
  F->SetRecordChanges(true);
  EXPECT_EQ(F->GetCreditsText(), "Bob;1/2/2020;Carl;3/4/2019");
  // Kept before the first edit, because setting exactly this caption again is what brings back
  // Bob's state.
  const std::string original = F->Caption();

  F->SetCaption("Mine now");
  // The first recorded edit puts the owner in front of Bob and Carl. The next edit by the same
  // owner finds that credit and adds no other.
  ASSERT_EQ(F->CreditCount(), 3);
  EXPECT_EQ(F->GetCredit(0).Author(), kOwner);
  EXPECT_EQ(F->GetCredit(0).Date(), std::floor(Now()));
  F->SetCaption("Still mine");
  EXPECT_EQ(F->CreditCount(), 3);

  // Back to Bob's state (letter case aside): the owner's credit goes, Bob is the newest again.
  F->SetCaption(original);
  EXPECT_EQ(F->GetCreditsText(), "Bob;1/2/2020;Carl;3/4/2019");

  // Undo and redo leave the credits alone.
  F->SetHistoryReplaying(true);
  F->SetCaption("Replayed");
  // Still Bob and Carl: this change would normally add the owner as a third.
  EXPECT_EQ(F->CreditCount(), 2);
  F->SetHistoryReplaying(false);

  F->ResetCredits();
  ASSERT_EQ(F->CreditCount(), 1);
  EXPECT_EQ(F->GetCredit(0).Author(), kOwner);
}

// ---- layer operations ----

TEST_F(FractalTest, NewLayersAndGroupsGoAboveTheActiveItemAndDuplicatesCopyIt) {
  TLayer& b = F->AddNewLayer("B");
  EXPECT_EQ(F->TakeHistory(), Strings{"add New Layer"});
  F->SetActiveIndex(1);
  // Choosing another active item is no step of its own, it only updates the last one, so undoing
  // the new layer is still a single step.
  EXPECT_EQ(F->TakeHistory(), Strings{"update New Layer"});
  TLayerGroup& group = F->AddNewGroup("G");
  EXPECT_EQ(F->TakeHistory(), Strings{"add New Group"});
  EXPECT_EQ(Flat(*F), "B G* Background");
  // The group does not count as a layer: only "B" and "Background" do.
  EXPECT_EQ(F->GetNumLayers(), 2);

  F->SetActiveIndex(0);
  F->BeginUpdate();
  // Values other than the defaults, so that the duplicate can only have them from a copy.
  b.Opacity().SetValue(40);
  b.Mapping().Magnification().SetValue("3");
  F->EndUpdate();
  F->TakeHistory();
  TLayerItem& copy = F->AddDuplicateItem("B copy");
  EXPECT_EQ(F->TakeHistory(), Strings{"add Duplicate Layer"});
  EXPECT_EQ(Flat(*F), "B copy* B G Background");
  ASSERT_NE(copy.AsLayer(), nullptr);
  EXPECT_EQ(copy.OpacityValue(), 40);
  EXPECT_EQ(copy.AsLayer()->Mapping().Magnification().Value(), "3");
  EXPECT_EQ(copy.Width(), 32);
  EXPECT_FALSE(F->Updating());
  // The duplicate takes over the selection together with the active place. If both stayed
  // selected, a following delete would remove the original too.
  EXPECT_FALSE(copy.Selected() && b.Selected());
  EXPECT_EQ(group.Items().Count(), 0);
}

TEST_F(FractalTest, DeleteSelectedDeletesTheOutermostSelectedItemsAsOneStep) {
  const struct {
    const char* Name;
    std::vector<int> Selected;  // of "C B A"
    const char* After;
    Strings History;
  } cases[] = {
      {"every layer", {0, 1, 2}, "C* B+ A+", {}},
      {"nothing", {}, "C* B A", {}},
      {"the first", {0}, "B* A", {"add Delete Layer"}},
      {"two", {0, 2}, "B*", {"add Delete 2 Layers"}},
      {"the last", {2}, "C B*", {"add Delete Layer"}},
  };
  // Selecting every layer deletes nothing, because a document keeps at least one. Otherwise the
  // item that moves into the deleted place becomes active, or the last one if there is none:
  // deleting "A" at the end activates "B", although "C" was active before. The step's name counts
  // the deleted items.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    ThreeLayers();
    F->BeginUpdate();
    // "C" is active and therefore selected after ThreeLayers, so the selection is cleared before
    // the case's own is set.
    for (int i = 0; i < 3; ++i) F->All().GetItem(i).SetSelected(false);
    for (int i : c.Selected) F->All().GetItem(i).SetSelected(true);
    F->EndUpdate();
    F->TakeHistory();
    F->DeleteSelected();
    EXPECT_EQ(Flat(*F), c.After);
    EXPECT_EQ(F->TakeHistory(), c.History);
    EXPECT_FALSE(F->Updating());
  }
}

TEST_F(FractalTest, DeletingAGroupTakesItsItemsAndLeavesNoMaskOnTop) {
  TLayerGroup& group = F->AddNewGroup("G");
  TLayer& mask = F->AddNewLayer("Mask");
  F->BeginUpdate();
  mask.SetMask(TLayerMask::lmMask);
  F->EndUpdate();
  // "Mask" lies above "G" in the root list: deleting "G" would leave it first.
  EXPECT_EQ(Flat(*F), "Mask* G Background");
  F->BeginUpdate();
  // Walks the flat list and compares addresses, which leaves the group as the only selected item
  // wherever it stands.
  for (int i = 0; i < F->All().Count(); ++i) F->All().GetItem(i).SetSelected(&F->All().GetItem(i) == &group);
  F->EndUpdate();
  EXPECT_TRUE(F->CanDeleteSelected());
  F->DeleteSelected();
  EXPECT_EQ(Flat(*F), "Mask Background*");
  // With the group gone, "Mask" is the first item and has nothing above it to mask, so the
  // deletion turned it back into a normal layer.
  EXPECT_EQ(F->All().GetItem(0).Mask(), TLayerMask::lmNormal);

  // A selected group that holds the only layer cannot go.
  auto other = CreateFractal<TCustomFractal>(TCalculationPurpose::cpNormal);
  TLayerGroup& g = other->AddNewGroup("G");
  other->BeginUpdate();
  std::unique_ptr<TLayer> inner = other->NewLayer();
  // The reference is taken before the group's list becomes the owner, since the layer still has to
  // be closed with EndUpdate once it is in its place.
  TLayer& innerLayer = *inner;
  g.Items().Add(std::move(inner));
  innerLayer.EndUpdate();
  other->EndUpdate();
  // The flat list is G, its inner layer, Background. Only the background is selected, and it may
  // go because the layer inside the group remains.
  for (int i = 0; i < 3; ++i) other->All().GetItem(i).SetSelected(i == 2);
  other->DeleteSelected();
  ASSERT_EQ(other->All().Count(), 2);
  // Now only "G" is selected. Deleting it would take the inner layer with it and leave the
  // document without one, so both the question and the deletion itself have to refuse.
  for (int i = 0; i < 2; ++i) other->All().GetItem(i).SetSelected(i == 0);
  EXPECT_FALSE(other->CanDeleteSelected());
  other->DeleteSelected();
  EXPECT_EQ(other->All().Count(), 2);
}

TEST_F(FractalTest, CopiedItemsGoAtTheActivePlaceAndAMaskFirstGoesBelowIt) {
  auto source = CreateFractal<TCustomFractal>(TCalculationPurpose::cpNormal);
  TLayer& mask = source->AddNewLayer("Mask");
  source->BeginUpdate();
  mask.SetMask(TLayerMask::lmMask);
  source->EndUpdate();
  source->AddNewLayer("Top");
  // Source: "Top Mask Background"; select the mask and the background.
  source->All().GetItem(0).SetSelected(false);
  source->All().GetItem(1).SetSelected(true);
  source->All().GetItem(2).SetSelected(true);

  const struct {
    std::int32_t Active;
    const char* After;
  } cases[] = {
      {1, "C B Mask* Background+ A"},
      {0, "C Mask* Background+ B A"},
  };
  // A mask that comes first is put below the active item: with "B" active it lands between "B" and
  // "A", with "C" active between "C" and "B". At the active place itself it would come under the
  // item above, or on top of the list.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.After);
    SetUp();
    ThreeLayers();
    F->SetActiveIndex(c.Active);
    F->TakeHistory();
    F->CopySelectedFrom(*source);
    EXPECT_EQ(Flat(*F), c.After);
    EXPECT_EQ(F->TakeHistory().size(), 1u);
    EXPECT_FALSE(F->AnimationController().IsRecording());
  }

  // A normal first item goes at the active place itself.
  SetUp();
  ThreeLayers();
  // Without the mask the selection starts with the background, a normal layer, which goes directly
  // to index 1 and moves "B" down.
  source->All().GetItem(1).SetSelected(false);
  F->SetActiveIndex(1);
  F->CopySelectedFrom(*source);
  EXPECT_EQ(Flat(*F), "C Background* B A");
}

TEST_F(FractalTest, PastedSectionsAreInsertedOrWhileAnimatingReadIntoTheSelectedItems) {
  ThreeLayers();
  F->SetActiveIndex(1);
  F->TakeHistory();
  const std::string sections =
      "layer:\n  caption=\"P1\" opacity=30\n"
      "group:\n  caption=\"PG\" items=1\n"
      "layer:\n  caption=\"Inner\"\n"
      "layer:\n  caption=\"P2\"\n";
  F->AddLoadedItems(*SectionReader(sections));
  // The sections go in above "B", the active item. The first one becomes active and the other
  // top-level ones are selected; "Inner" belongs to its group through "items=1" and is not
  // selected itself.
  EXPECT_EQ(Flat(*F), "C P1* PG+ Inner P2+ B A");
  EXPECT_EQ(F->All().GetItem(1).OpacityValue(), 30);
  EXPECT_EQ(F->TakeHistory().size(), 1u);
  EXPECT_FALSE(F->Updating());

  // While the controller records, the sections go into the selected items in place, in order.
  SetUp();
  ThreeLayers();
  F->AnimationController().SetAnimating(true);
  F->All().GetItem(0).SetSelected(false);
  F->All().GetItem(1).SetSelected(true);
  F->All().GetItem(2).SetSelected(true);
  auto reader = SectionReader("layer:\n  caption=\"X\" opacity=20\nlayer:\n  caption=\"Y\"\n");
  // The reader has a flag of its own, apart from the controller's, and this test sets both for the
  // text to go into the items already there.
  reader->SetAnimating(true);
  F->AddLoadedItems(*reader);
  // The two selected items, "B" and "A", have taken the captions "X" and "Y" in order. Nothing was
  // inserted, and "C" stays active as it was.
  EXPECT_EQ(Flat(*F), "C* X+ Y+");
  EXPECT_EQ(F->All().GetItem(1).OpacityValue(), 20);
  EXPECT_TRUE(F->AnimationController().IsRecording());

  // A section that no item takes is inserted after all.
  reader = SectionReader("layer:\n  caption=\"Z\"\ngroup:\n  caption=\"New\" items=0\n");
  reader->SetAnimating(true);
  F->AddLoadedItems(*reader);
  // The layer section goes into "X", the first selected layer, which becomes "Z". The group
  // section finds no selected group to go into, so a new one is inserted above "C" and becomes
  // active.
  EXPECT_EQ(Flat(*F), "New* C Z Y");
  EXPECT_TRUE(F->AnimationController().IsRecording());
}

TEST_F(FractalTest, PastingBadTextRaisesTheInvalidEntryErrorAndKeepsWhatWasPasted) {
  const struct {
    const char* Text;
    const char* After;
  } cases[] = {
      {"caption=\"first a setting\"\nlayer:\n", "Background*"},
      {"", "Background*"},
      {"layer:\n  caption=\"Good\"\nimage:\n  x=1\n", "Good Background*"},
      {"layer:\n  caption=\"Good\"\nlayer:\n  opacity=banana\n", "Good Background*"},
  };
  // The cases are text before the first section, no section at all, an unknown section after a
  // good one, and a bad value inside the second layer. What was read completely before the error
  // stays, but the half-read layer of the last case does not.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    SetUp();
    // Recording is switched on beforehand, so the check after the exception can show that it is on
    // again.
    F->AnimationController().SetAnimating(true);
    EXPECT_THROW(F->AddLoadedItems(*SectionReader(c.Text)), EInvalidParFile);
    // "Good" is in the list but "Background" is still active: the pasted items become active only
    // when the paste completes.
    EXPECT_EQ(Flat(*F), c.After);
    EXPECT_FALSE(F->Updating());
    // Recording was resumed.
    EXPECT_TRUE(F->AnimationController().IsRecording());
  }
}

TEST_F(FractalTest, TheDocumentReusesAndCreatesItemsBySectionLabel) {
  TLayerItem& layer = F->All().GetItem(0);
  TLayerGroup& group = F->AddNewGroup("G");
  // An item can be reused only when the section's label fits its kind; "item" fits neither and
  // gets a null from CreateItem instead of an exception.
  EXPECT_TRUE(F->CanReuse("layer", layer));
  EXPECT_FALSE(F->CanReuse("group", layer));
  EXPECT_TRUE(F->CanReuse("group", group));
  EXPECT_FALSE(F->CanReuse("item", group));
  EXPECT_EQ(F->CreateItem("item"), nullptr);
  auto created = F->CreateItem("layer");
  ASSERT_NE(created->AsLayer(), nullptr);
  // The created item already has the document's size, although it is in no list yet.
  EXPECT_EQ(created->Width(), 32);
  // The item is dropped without joining a list, and its update bracket is closed before that.
  created->EndUpdate();
}

// A policy manager that counts how often the document asks it to share the threads out again.
class TCountingPolicyManager : public TInterfacedObject, public ICalculatePolicyManager {
 public:
  void PolicyChanged() override { ++Count; }
  int Count = 0;
};

TEST_F(FractalTest, EveryProcessedUpdateSharesTheThreadsOutOnceAndTheDocumentKeepsItsManager) {
  // 0 x 0: nothing calculates, so no engine asks for the manager.
  auto fractal = CreateFractal<TCustomFractal>(TCalculationPurpose::cpNormal);
  auto manager = MakeInterfaced<TCountingPolicyManager>();
  fractal->SetPolicyManager(manager);
  EXPECT_EQ(fractal->GetPolicyManager().get(), manager.get());
  fractal->SetCaption("One");
  fractal->BeginUpdate();
  fractal->SetCaption("Two");
  fractal->SetComments("Comment");
  fractal->EndUpdate();
  // One for the single caption and one for the whole bracket, although two values change inside
  // it. Setting the manager does not count as a change of policy.
  EXPECT_EQ(manager->Count, 2);
  EXPECT_EQ(fractal->GetConcurrency(), TCalculateConcurrency::ccSingleThreaded);
  fractal->SetConcurrency(TCalculateConcurrency::ccMultiThreaded);
  EXPECT_EQ(fractal->GetConcurrency(), TCalculateConcurrency::ccMultiThreaded);
  fractal->SetPolicyManager(nullptr);
  // Only the test's own reference is left, so the document has let go of the manager it replaced.
  EXPECT_EQ(manager->RefCount(), 1);
}

TEST_F(FractalTest, ADuplicatedGroupCopiesItsItemsWhichReportToTheDocument) {
  TLayerGroup& group = F->AddNewGroup("G");
  F->BeginUpdate();
  std::unique_ptr<TLayer> inner = F->NewLayer();
  TLayer& innerLayer = *inner;
  group.Items().Add(std::move(inner));
  innerLayer.SetCaption("Inner");
  innerLayer.Opacity().SetValue(70);
  // The inner layer's bracket is closed after it has joined the group and got its values, and the
  // document's bracket after that.
  innerLayer.EndUpdate();
  F->EndUpdate();
  F->SetActiveIndex(0);
  F->TakeHistory();
  TLayerItem& copy = F->AddDuplicateItem("G2");
  EXPECT_EQ(F->TakeHistory(), Strings{"add Duplicate Layer"});
  EXPECT_EQ(Flat(*F), "G2* Inner G Inner Background");
  ASSERT_NE(copy.AsGroup(), nullptr);
  TLayerItem& innerCopy = copy.AsGroup()->Items().GetItem(0);
  EXPECT_EQ(innerCopy.OpacityValue(), 70);
  EXPECT_EQ(innerCopy.Width(), 32);
  // An edit deep inside the copy must arrive as a step of the document. It would leave no record
  // if the duplicate's members were copied without being connected.
  innerCopy.Opacity().SetValue(10);
  EXPECT_EQ(F->TakeHistory(), Strings{"add Layer Opacity"});
}

TEST_F(FractalTest, KeysMakeTheDocumentAnimatedAndResetLocationIsOneStep) {
  EXPECT_FALSE(F->IsAnimated());
  TLayer& layer = *F->ActiveLayer();
  // Two keys, 0 at #0 and 100 at #320, make the opacity an animated value. One such value in a
  // layer is enough for the whole document to count as animated.
  SetAnimatedValueText(&layer.Opacity(), "0@#0LL100@#320");
  EXPECT_TRUE(F->IsAnimated());

  F->BeginUpdate();
  layer.Mapping().Magnification().SetValue("5");
  F->EndUpdate();
  F->TakeHistory();
  F->ResetLocation();
  // The reset touches several values of the mapping, yet its bracket leaves a single step with one
  // name.
  EXPECT_EQ(F->TakeHistory(), Strings{"add Reset Location"});
  EXPECT_NE(layer.Mapping().Magnification().Value(), "5");
  F->LoadBackground();
  EXPECT_EQ(F->TakeHistory(), Strings{});
}

// ---- calculation ----

TEST_F(FractalTest, TheTimerStartsOnceForLayersThatStartTogetherAndStopsWithTheLast) {
  // 0 x 0: the layers' own runs end as they start, so the test's starts and stops are the only ones.
  auto fractal = CreateFractal<TCustomFractal>(TCalculationPurpose::cpNormal);
  TLayer& second = fractal->AddNewLayer("Second");
  // The new layer went on top, so the background is now at index 1.
  TLayer& first = *fractal->All().GetLayer(1);
  int starts = 0;
  fractal->SetOnStart([&](TObject*) { ++starts; });
  // The layers' handlers are called by hand, which fixes the order of starts and stops that worker
  // threads would leave to chance.
  first.OnStart(&first, {});
  second.OnStart(&second, {});
  // The second start finds the first layer running and only raises the count, so neither the
  // handler nor the timer begins again.
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(fractal->Computing());
  EXPECT_TRUE(fractal->Timer().Running());
  first.OnStop(&first);
  EXPECT_TRUE(fractal->Timer().Running());
  second.OnStop(&second);
  EXPECT_FALSE(fractal->Timer().Running());
  EXPECT_FALSE(fractal->Computing());
  // A stop too many leaves the count at 0; a resuming start continues the elapsed time.
  first.OnStop(&first);
  fractal->Timer().SetElapsed(1);
  first.OnStart(&first, {TLayerStartFlag::lsResuming});
  // Had the extra stop taken the count to -1, this start would only have brought it back to 0 and
  // the handler would not have been called a second time.
  EXPECT_EQ(starts, 2);
  // A start without lsResuming would begin at 0; here the elapsed time set above has to be kept.
  EXPECT_GE(fractal->Timer().Elapsed(), 1);
  first.OnStop(&first);
  EXPECT_FALSE(fractal->Computing());
}

// The same fixture under a name that ends in "Threads", so that the calculating tests can be
// picked or left out by name.
class FractalThreads : public FractalTest {};

// The built-in formula loaded again while a new document's first calculation runs it: the threads stop before its
// parameters are replaced (they crashed in the formula's code reading freed parameters).
TEST_F(FractalThreads, AFormulaLoadedWhileTheFirstCalculationRunsStopsItFirst) {
  // One round could miss the moment that matters. Thirty rounds with pauses of 0 to 3 ms let the
  // edit meet the calculation at different stages.
  for (int round = 0; round < 30; ++round) {
    auto fractal = CreateFractal<TRecordingFractal>(TCalculationPurpose::cpNormal);
    fractal->SetConcurrency(TCalculateConcurrency::ccMultiThreaded);
    fractal->Resize(240, 180);
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
    TLayer& layer = *fractal->ActiveLayer();
    // The formula and its iteration limit are replaced in one bracket, so the document calculates
    // again once, with both in place.
    layer.BeginUpdate();
    layer.Formula().LoadMandelbrot();
    // A different limit in each round shows at the end that the edit arrived and was not
    // overwritten.
    layer.Formula().MaxIter().SetValue(100 + round);
    layer.EndUpdate();
    ASSERT_TRUE(testing::WaitForFinished(*fractal));
    EXPECT_EQ(layer.Formula().MaxIter().Value(), 100 + round);
  }
}

TEST_F(FractalThreads, LayersCalculateOnTheWorkerThreadsUntilFinishedAndTheDisplayShowsThem) {
  auto fractal = CreateFractal<TRecordingFractal>(TCalculationPurpose::cpNormal);
  fractal->SetConcurrency(TCalculateConcurrency::ccMultiThreaded);
  // Both counters are atomic because the document can call these handlers while worker threads are
  // calculating.
  std::atomic<int> invalidations{0};
  fractal->SetOnInvalidate([&](TObject*, const TRect&) { ++invalidations; });
  std::atomic<int> starts{0};
  fractal->SetOnStart([&](TObject*) { ++starts; });
  // Both layers and the size are set within one bracket, so nothing is calculated for a state in
  // between.
  fractal->BeginUpdate();
  testing::ShowMandelbrot(*fractal->ActiveLayer());
  testing::ShowMandelbrot(fractal->AddNewLayer("Top"));
  fractal->Resize(96, 64);
  fractal->EndUpdate();
  ASSERT_TRUE(testing::WaitForFinished(*fractal));
  EXPECT_GE(starts.load(), 1);
  EXPECT_FALSE(fractal->Timer().Running());
  EXPECT_TRUE(fractal->RenderAllowed());
  // The layers being finished does not mean that the display has caught up. The pixels below may
  // be read only when its updates are done as well.
  ASSERT_TRUE(WaitUntil([&] { return fractal->UpdateManager().UpdatesFinished() && invalidations > 0; }));
  EXPECT_EQ(fractal->Bitmap().Width(), 96);
  // The set's inside is black in the middle of the view, its outside coloured at the corner.
  const TRGBAColor inside = fractal->Bitmap().GetPixel(48, 32);
  const TRGBAColor corner = fractal->Bitmap().GetPixel(0, 0);
  // Only the difference is checked: the exact colours depend on the colouring and are not the
  // subject here.
  EXPECT_NE(inside.Value(), corner.Value());

  // Stopped half way, the document can resume.
  fractal->BeginUpdate();
  // A higher iteration limit and a larger image make it likely that the calculation is still
  // running when Stop is called.
  fractal->ActiveLayer()->Formula().MaxIter().SetValue(5000);
  fractal->Resize(400, 300);
  fractal->EndUpdate();
  fractal->Stop();
  EXPECT_FALSE(fractal->Computing());
  // A fast computer may have finished before the stop, and then nothing is left to resume. This is
  // therefore a condition and not an expectation.
  if (fractal->Resumable()) {
    fractal->Resume();
    ASSERT_TRUE(testing::WaitForFinished(*fractal));
  }
  // Freed while it calculates.
  fractal->BeginUpdate();
  // The changed limit starts a new calculation, so the document is destroyed while its threads may
  // still be reading the layers. The destruction has to end them first.
  fractal->ActiveLayer()->Formula().MaxIter().SetValue(6000);
  fractal->EndUpdate();
  fractal.reset();
}

TEST_F(FractalThreads, PixelsPerInchReachTheLayersWithoutAnUndoStep) {
  auto fractal = CreateFractal<TRecordingFractal>(TCalculationPurpose::cpNormal);
  fractal->TakeHistory();
  int changes = 0;
  fractal->OnChange = [&](TObject*) { ++changes; };
  fractal->SetPixelsPerInch(144);
  EXPECT_EQ(fractal->ActiveLayer()->PixelsPerInch(), 144);
  EXPECT_EQ(fractal->UpdateManager().PixelsPerInch(), 144);
  // A layer added later must take the value over from the document, as it was not there when the
  // value was set.
  EXPECT_EQ(fractal->AddNewLayer("New").PixelsPerInch(), 144);
  fractal->TakeHistory();
  changes = 0;
  fractal->SetPixelsPerInch(144);
  fractal->SetPixelsPerInch(96);
  // Setting 144 again is no change; only the step to 96 is processed. It is reported through
  // OnChange but leaves the undo history empty.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(fractal->TakeHistory(), Strings{});
}

// A window's document draws with OpenGL once its window hands over a surface; previews and thumbnails keep the
// plain display.
TEST(FractalDisplayKind, OnlyAWindowsDocumentHasTheAcceleratedDisplay) {
  for (const auto purpose : {TCalculationPurpose::cpNormal, TCalculationPurpose::cpThumbnail,
                             TCalculationPurpose::cpLivePreview}) {
    auto fractal = CreateFractal<TFractal>(purpose);
    // The cast gives null when the display is of another kind, so the pointer itself answers the
    // question for all three purposes.
    auto* accelerated = dynamic_cast<TAcceleratedUpdateManager*>(&fractal->UpdateManager());
    EXPECT_EQ(accelerated != nullptr, purpose == TCalculationPurpose::cpNormal) << static_cast<int>(purpose);
    if (accelerated != nullptr) {
      // The accelerated display exists from the start, but without a surface until a window
      // provides one, so code that uses it has to expect null here.
      EXPECT_EQ(accelerated->OpenGLSurface(), nullptr);
    }
  }
}

}  // namespace
}  // namespace zt
