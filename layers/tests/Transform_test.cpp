// Transformations and their list: the routine, the "transform" section, and the list's edits with their undo texts
// and forwarded events.

#include "layers/Transform.h"

#include <gtest/gtest.h>

#include "compiler/tests/support/TestEngine.h"
#include "layers/tests/LayersTestFiles.h"

namespace zt {
namespace {

using testing::TTestEngine;
using testing::TTestParReader;

// Fixture around one list whose five events are written to FEvents as short texts. A test fills
// the list, edits it, then compares TakeEvents with the exact sequence it expects, so a missing,
// extra or reordered event fails.
class Transform : public test::TLayersTest {
 protected:
  Transform() : FList(&FRoot) {
    // Each handler passes its sender to Record, which checks that it is the list itself and not
    // the transformation that was changed.
    FList.OnChange = [this](TObject* sender) { Record(sender, "change"); };
    FList.OnStartCompile = [this](TObject* sender) { Record(sender, "start"); };
    FList.OnEndCompile = [this](TObject* sender) { Record(sender, "end"); };
    FList.OnSolidColorChange = [this](TObject* sender) { Record(sender, "solid"); };
    FList.OnRecalculate = [this](TObject* sender, const std::string& description) {
      Record(sender, "recalculate " + description);
    };
  }

  // The object comes back even when the entry has errors, so the caller checks ContainsErrors
  // itself.
  std::unique_ptr<TTransform> Assigned(const std::string& entry) {
    auto transform = std::make_unique<TTransform>(&FRoot);
    transform->AssignFormula(nullptr, Corpus("Transforms.zxf"), entry, nullptr,
                             TFormulaAssignContext::facFormulaParameters);
    return transform;
  }
  void Record(TObject* sender, const std::string& event) {
    EXPECT_EQ(sender, &FList) << event;
    FEvents.push_back(event);
  }
  // The exchange leaves FEvents empty, so each comparison covers only what happened since the
  // previous call.
  std::vector<std::string> TakeEvents() { return std::exchange(FEvents, {}); }
  // The list's transformations by their captions' numbers.
  void Fill(int count) {
    for (int i = 0; i < count; ++i) {
      auto transform = std::make_unique<TTransform>(&FRoot);
      // The caption is the index at creation and stays with the object, so Order can later show
      // where each one went.
      transform->SetCaption(std::to_string(i));
      FList.Add(std::move(transform));
    }
    // Drops the events of the additions, so a test starts with an empty record.
    TakeEvents();
  }
  std::string Order() const {
    std::string order;
    // A space follows each caption, the last one too, which is why the expected texts end in a
    // space.
    for (int i = 0; i < FList.Count(); ++i) order += FList.GetTransform(i).Caption() + " ";
    return order;
  }

  TTransformList FList;
  std::vector<std::string> FEvents;
};

TEST_F(Transform, ApplyMovesThePixelOrMarksItSolid) {
  auto shift = Assigned("Shift");
  ASSERT_FALSE(shift->ContainsErrors());
  TTestEngine engine(shift->FloatConfig());
  engine.DoubleRecord()->Pixel = {0.5, 0.25};
  shift->Apply(engine.Record());
  EXPECT_DOUBLE_EQ(engine.DoubleRecord()->Pixel.R, 1.5);
  EXPECT_DOUBLE_EQ(engine.DoubleRecord()->Pixel.I, 0.25);

  auto disc = Assigned("Solid_Disc");
  EXPECT_EQ(disc->ExtraDecimals(), 2);
  engine.Record()->Solid = false;
  disc->Apply(engine.Record());
  // The pixel is still the shifted (1.5, 0.25) here, which this entry leaves unmarked; at (0.5,
  // 0.25) below it marks it solid.
  EXPECT_FALSE(engine.Record()->Solid);
  engine.DoubleRecord()->Pixel = {0.5, 0.25};
  disc->Apply(engine.Record());
  EXPECT_TRUE(engine.Record()->Solid);

  // An entry with errors has no routine: the pixel passes unchanged.
  auto broken = Assigned("Broken");
  EXPECT_TRUE(broken->ContainsErrors());
  broken->Apply(engine.Record());
  EXPECT_DOUBLE_EQ(engine.DoubleRecord()->Pixel.R, 0.5);
}

TEST_F(Transform, EnabledIsWrittenOnlyWhenNoAndDisablingIsAnUndoStep) {
  auto transform = Assigned("Shift");
  std::vector<std::string> steps;
  transform->OnRecalculate = [&](TObject*, const std::string& description) { steps.push_back(description); };
  EXPECT_EQ(Section(*transform).find("enabled"), std::string::npos);
  transform->SetEnabled(false);
  // The second call changes nothing and must not add a step, so a single description is expected.
  transform->SetEnabled(false);
  EXPECT_EQ(steps, std::vector<std::string>{"Disable Transformation"});
  const std::string text = Section(*transform);
  EXPECT_NE(text.find("enabled=no"), std::string::npos) << text;
  TTransform copy(&FRoot);
  TTestParReader reader(text);
  copy.LoadFromPar(reader);
  EXPECT_FALSE(copy.Enabled());
  EXPECT_EQ(Section(copy), text);
  // A solid colour other than opaque black is written; a white default read through LoadFromParEx comes back.
  TTransform white(&FRoot);
  TTestParReader plain("transform:\n  filename=\"" + Corpus("Transforms.zxf") + "\"\n  entry=\"Shift\"\n");
  white.LoadFromParEx(plain, TRGBAColor{255, 255, 255, 255});
  // 4294967295 is 0xFFFFFFFF, the colour with all four components at 255.
  EXPECT_NE(Section(white).find("solid=4294967295"), std::string::npos);
  EXPECT_TRUE(white.Enabled());
}

TEST_F(Transform, TheListHoldsAtMost1024AndRefusesTheNextWithoutEvents) {
  Fill(TTransformList::kMaxTransforms);
  EXPECT_EQ(FList.Count(), 1024);
  // The exception is caught by hand so that its text can be compared too; reaching ADD_FAILURE
  // means that nothing was thrown.
  try {
    FList.Add(std::make_unique<TTransform>(&FRoot));
    ADD_FAILURE() << "no error";
  } catch (const ETransformListError& error) {
    EXPECT_STREQ(error.what(), "Cannot add more than 1024 transformations");
  }
  EXPECT_EQ(FList.Count(), 1024);
  // Fill has emptied the record, so an empty result shows that the refused Add did not even send a
  // start event.
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{});
}

TEST_F(Transform, EditsAreOneStepEachWithPluralTexts) {
  FList.Add(std::make_unique<TTransform>(&FRoot));
  // The recalculation is reported between start and end, and a single item gets the singular text
  // without a number.
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"start", "recalculate Add Transformation", "end"}));
  FList.Delete(0);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"start", "recalculate Delete Transformation", "end"}));

  Fill(7);
  // Selecting only sends a change for each transformation and asks for no recalculation.
  for (int i : {1, 3, 4}) FList.GetTransform(i).SetSelected(true);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"change", "change", "change"}));
  FList.DeleteSelected();
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"start", "recalculate Delete 3 Transformations", "end"}));
  // Taking indices 1, 3 and 4 out of 0 to 6 leaves 0, 2, 5 and 6, all in one step.
  EXPECT_EQ(Order(), "0 2 5 6 ");
  // The selected ones are gone, so this call has nothing to delete and must stay silent.
  FList.DeleteSelected();
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{});
  // Index 1 now holds caption 2, so the deletion leaves 0, 5 and 6 for the move below.
  FList.GetTransform(1).SetSelected(true);
  TakeEvents();
  FList.DeleteSelected();
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"start", "recalculate Delete Transformation", "end"}));

  // The target is the index after the move: caption 0 goes from index 0 to index 2, and 5 and 6
  // close up.
  FList.Move(0, 2);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"start", "recalculate Move Transformation", "end"}));
  EXPECT_EQ(Order(), "5 6 0 ");
  // Index 2 holds caption 0 after the move, so removing by pointer leaves 5 and 6.
  FList.Remove(&FList.GetTransform(2));
  TakeEvents();
  EXPECT_EQ(Order(), "5 6 ");
}

TEST_F(Transform, MoveSelectedKeepsTheOrderAndCountsRealMoves) {
  Fill(7);
  FList.GetTransform(3).SetSelected(true);
  FList.GetTransform(5).SetSelected(true);
  TakeEvents();
  // Captions 3 and 5 are selected but not adjacent. They land together from index 1 in their old
  // order, and the others close up behind them.
  FList.MoveSelected(3, 1);
  EXPECT_EQ(Order(), "0 3 5 1 2 4 6 ");
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"start", "recalculate Move 2 Transformations", "end"}));
  // Already in place: no move, no events.
  FList.MoveSelected(2, 1);
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{});
  // Downwards, from the last index; then both are in place and a second call moves nothing.
  FList.MoveSelected(1, 6);
  EXPECT_EQ(Order(), "0 1 2 4 6 3 5 ");
  // The events are taken only after this second call; a single start and end pair therefore shows
  // that it moved nothing.
  FList.MoveSelected(0, 6);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"start", "recalculate Move 2 Transformations", "end"}));
}

TEST_F(Transform, EventsOfTheTransformationsComeFromTheList) {
  FList.Add(Assigned("Shift"));
  TakeEvents();
  TTransform& shift = FList.GetTransform(0);
  shift.SetCaption("Moved");
  shift.SetEnabled(false);
  shift.SolidColor().SetValue(TRGBAColor{0, 0, 255, 255});
  shift.FloatConfig().SetPrecision(fpExtended);
  // In order: the caption gives a change, disabling a recalculation, the colour its own event, and
  // the precision a whole compile. That last recalculation has an empty description, so its text
  // ends after the space.
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"change", "recalculate Disable Transformation", "solid", "start",
                                                    "recalculate ", "end"}));
}

}  // namespace
}  // namespace zt
