/*
 * Checks the controller that turns frames into time positions, holds the current frame, counts
 * keys per frame and reports changes to its owner. Values created under a document register their
 * keys with the controller, and a frame change is passed on to them so that they show the new
 * moment. Changes run inside begin and end brackets, and the outermost end reports one history
 * mode with one description. Positions count 4800 to the second, so the default rate of 160
 * positions per frame means 30 frames per second.
 */
#include "values/AnimationController.h"

#include <gtest/gtest.h>

#include "values/AnimatedOrdinal.h"
#include "values/tests/TestDocument.h"

namespace zt {
namespace {

using testing::TTestDocument;

TEST(AnimationController, StartsWithItsDefaults) {
  TAnimationController c;
  EXPECT_EQ(c.FrameCount(), 100);
  EXPECT_EQ(c.FrameIndex(), 1);
  EXPECT_EQ(c.FrameRate(), 160);
  EXPECT_DOUBLE_EQ(c.FramesPerSecond(), 30.0);
  EXPECT_FALSE(c.Animating());
  EXPECT_FALSE(c.IsRecording());
  EXPECT_EQ(c.GlobalKeyCount(), 0);
}

TEST(AnimationController, ConvertsBetweenFramesAndPositions) {
  struct Case {
    int rate, frame, position;
  };
  // Frame F starts at (F - 1) * rate.
  const Case frames[] = {{160, 1, 0}, {160, 2, 160}, {160, 31, 4800}, {192, 26, 4800}, {200, 3, 400}, {1, 7, 6}};
  for (const Case& c : frames) {
    TAnimationController controller;
    controller.SetFrameRate(c.rate);
    EXPECT_EQ(controller.FrameToPosition(c.frame), c.position) << c.rate << " " << c.frame;
  }
  // At rate 160, position -1 divides to 0 and still falls in frame 1, while -160 divides to -1 and
  // gives frame 0. At rate 686, position 4801 is one short of the seventh multiple, 4802, so it
  // lies in frame 7.
  struct PositionCase {
    int rate, position, frame;
  };
  // Position P lies in frame P div rate + 1, dividing toward zero.
  const PositionCase positions[] = {{160, 0, 1},   {160, 159, 1}, {160, 160, 2}, {160, -1, 1},
                                    {160, -160, 0}, {160, 4800, 31}, {192, 191, 1}, {192, 192, 2},
                                    {686, 4801, 7}};
  for (const PositionCase& c : positions) {
    TAnimationController controller;
    controller.SetFrameRate(c.rate);
    EXPECT_EQ(controller.PositionToFrame(c.position), c.frame) << c.rate << " " << c.position;
  }
}

TEST(AnimationController, FramesPerSecondRoundsToWholePositions) {
  struct Case {
    double fps;
    int rate;
  };
  // The rate is 4800 divided by the frames per second: 7 gives 685.7 and rounds to 686. Zero and
  // negative input end at 4800000 instead of dividing by zero, and 19200, which gives 0.25, is
  // raised to the smallest rate of 1.
  const Case cases[] = {{30, 160}, {25, 192}, {24, 200}, {7, 686}, {0, 4800000}, {-5, 4800000},
                        {9600, 1},  {19200, 1}, {0.5, 9600}};
  for (const Case& c : cases) {
    TAnimationController controller;
    controller.SetFramesPerSecond(c.fps);
    EXPECT_EQ(controller.FrameRate(), c.rate) << c.fps;
  }
  TAnimationController controller;
  // A rate of 0 would make PositionToFrame divide by zero, so it becomes 1.
  controller.SetFrameRate(0);
  EXPECT_EQ(controller.FrameRate(), 1);
}

TEST(AnimationController, FrameTimeIsInDays) {
  TAnimationController c;
  EXPECT_DOUBLE_EQ(c.GetFrameTime(1), 0.0);
  // Frame 31 starts 30 * 160 = 4800 positions in, which is one second. One position is therefore 1
  // / (4800 * 86400) of a day, the factor used in the next check.
  EXPECT_DOUBLE_EQ(c.GetFrameTime(31), 1.0 / 86400.0);
  EXPECT_NEAR(c.GetFrameTime(2), 160 * 2.4112654320987655e-9, 1e-22);
}

TEST(AnimationController, ClampsTheCurrentFrame) {
  TAnimationController c;
  c.SetFrameIndex(150);
  EXPECT_EQ(c.FrameIndex(), 100);
  c.SetFrameIndex(-3);
  EXPECT_EQ(c.FrameIndex(), 1);
  c.SetFrameIndex(80);
  // Lowering the count below the current frame pulls that frame along, from 80 to 50.
  c.SetFrameCount(50);
  EXPECT_EQ(c.FrameIndex(), 50);
}

TEST(AnimationController, ShrinkingTheFrameCountDoesNotRecomputeValues) {
  TTestDocument doc;
  auto value = TAnimatedOrdinal::Create(&doc, 0, 0, 100);
  doc.Time().SetAnimating(true);
  doc.Time().SetFrameIndex(11);
  value->SetValue(100);  // keys 0 at frame 1 and 100 at frame 11
  doc.Time().SetFrameIndex(80);
  EXPECT_EQ(value->Value(), 100);
  doc.Time().SetFrameCount(6);
  EXPECT_EQ(doc.Time().FrameIndex(), 6);
  // Computed anew at frame 6, halfway between the keys, the value would be 50; 100 is what it
  // showed at frame 80.
  EXPECT_EQ(value->Value(), 100) << "the values are not told of the clamped frame";
  // The key at frame 11 lies outside the new range and is not counted.
  EXPECT_EQ(doc.Time().GlobalKeyCount(), 1);
  EXPECT_EQ(doc.Time().GlobalKeyAtFrame(1)->Count(), 1);
}

TEST(AnimationController, CountsKeysPerFrame) {
  TTestDocument doc;
  auto a = TAnimatedOrdinal::Create(&doc, 0, 0, 10);
  auto b = TAnimatedOrdinal::Create(&doc, 0, 0, 10);
  TAnimationController& c = doc.Time();
  c.SetFrameIndex(10);
  a->SetIsKeyAtFrame(true);
  b->SetIsKeyAtFrame(true);
  ASSERT_NE(c.GlobalKeyAtFrame(10), nullptr);
  EXPECT_EQ(c.GlobalKeyAtFrame(10)->Count(), 2);
  // GlobalKeyCount counts frames that hold keys, not the keys themselves: two keys on frame 10
  // make one.
  EXPECT_EQ(c.GlobalKeyCount(), 1);
  a->SetIsKeyAtFrame(false);
  EXPECT_EQ(c.GlobalKeyAtFrame(10)->Count(), 1);
  b->DeleteKey(0);
  // The entry disappears with its last key, so callers must expect a null pointer for a frame
  // without keys.
  EXPECT_EQ(c.GlobalKeyAtFrame(10), nullptr);
  EXPECT_EQ(c.GlobalKeyCount(), 0);
  // Out-of-range frames are ignored.
  c.AddGlobalKey(0);
  // Valid frames run from 1 to the frame count of 100, so 0 and 101 lie just outside at either
  // end.
  c.AddGlobalKey(101);
  EXPECT_EQ(c.GlobalKeyCount(), 0);
}

TEST(AnimationController, FindsTheNeighbouringKeys) {
  TTestDocument doc;
  auto value = TAnimatedOrdinal::Create(&doc, 0, 0, 10);
  TAnimationController& c = doc.Time();
  for (int frame : {5, 20}) {
    c.SetFrameIndex(frame);
    value->SetIsKeyAtFrame(true);
  }
  c.SetFrameIndex(1);
  // With no key on that side, the search answers the frame just outside the range: 0 before the
  // first frame and 101 after the last of 100. A key on the current frame is skipped, so the
  // search from frame 5 gives 20.
  EXPECT_EQ(c.FindPreviousKey(), 0);
  EXPECT_EQ(c.FindNextKey(), 5);
  c.SetFrameIndex(5);
  EXPECT_EQ(c.FindNextKey(), 20);
  c.SetFrameIndex(12);
  EXPECT_EQ(c.FindPreviousKey(), 5);
  c.SetFrameIndex(20);
  EXPECT_EQ(c.FindNextKey(), 101);
  EXPECT_EQ(c.FindPreviousKey(), 5);
}

TEST(AnimationController, FrameRateChangeKeepsTimePositions) {
  TTestDocument doc;
  auto value = TAnimatedOrdinal::Create(&doc, 0, 0, 10);
  TAnimationController& c = doc.Time();
  c.SetFrameIndex(4);
  value->SetIsKeyAtFrame(true);
  // The pointer is kept across the rate change to show that the same key object survives it.
  IAnimationKey* key = value->Key(0);
  EXPECT_EQ(key->Position(), 480);
  c.SetFrameRate(320);
  EXPECT_EQ(key->Position(), 480);
  // Position 480 divided by 320 is 1, so the key now lies in frame 2, and its count moves there
  // from frame 4. Frame 4 itself now starts at position 960, which is why the value has no key at
  // the current frame afterwards.
  EXPECT_EQ(key->Frame(), 2);
  EXPECT_EQ(c.GlobalKeyAtFrame(4), nullptr);
  ASSERT_NE(c.GlobalKeyAtFrame(2), nullptr);
  EXPECT_EQ(c.GlobalKeyAtFrame(2)->Count(), 1);
  EXPECT_EQ(c.FrameIndex(), 4) << "the frame number stays and shows another moment";
  EXPECT_FALSE(value->IsKeyAtFrame());
}

TEST(AnimationController, EndOfUpdateGivesTheHistoryMode) {
  TTestDocument doc;
  TAnimationController& c = doc.Time();
  auto value = TAnimatedOrdinal::Create(&doc, 0, 0, 10);
  doc.ClearRecords();

  // The first frame change adds a history entry; the one right after it reports chAddFirst, which
  // keeps the run together until another kind of change comes between.
  c.SetFrameIndex(2);
  c.SetFrameIndex(3);
  ASSERT_EQ(doc.Updates.size(), 2u);
  EXPECT_EQ(doc.Updates[0].Mode, chAddAlways);
  EXPECT_EQ(doc.Updates[0].Description, "Frame Change");
  EXPECT_EQ(doc.Updates[1].Mode, chAddFirst);
  EXPECT_FALSE(doc.Updates[1].NewStep) << "a run of frame changes is one undo step";

  value->SetIsKeyAtFrame(true);  // a key change between two frame changes
  c.SetFrameIndex(4);
  ASSERT_EQ(doc.Updates.size(), 4u);
  EXPECT_EQ(doc.Updates[2].Mode, chAddAlways);
  EXPECT_EQ(doc.Updates[2].Description, "Key Change");
  EXPECT_EQ(doc.Updates[3].Mode, chAddAlways);
  EXPECT_TRUE(doc.Updates[3].NewStep);

  // A plain refresh gives chUpdate, and a bracket in which nothing changed gives chNothing even
  // though it carries a description.
  c.SetAnimating(true);
  EXPECT_EQ(doc.Updates.back().Mode, chUpdate);
  c.BeginUpdate();
  c.EndUpdate("Nothing");
  EXPECT_EQ(doc.Updates.back().Mode, chNothing);

  struct Case {
    void (*change)(TAnimationController&);
    const char* description;
  };
  // The lambdas capture nothing, so they convert to the plain function pointer in Case.
  const Case general[] = {
      {[](TAnimationController& t) { t.SetFrameRate(200); }, "Frame Rate"},
      {[](TAnimationController& t) { t.SetFrameCount(120); }, "Frames"},
      {[](TAnimationController& t) { t.ScaleKeys(0, 480, 0, 960); }, "Scale Keys"},
  };
  for (const Case& g : general) {
    g.change(c);
    EXPECT_EQ(doc.Updates.back().Mode, chAddAlways) << g.description;
    EXPECT_EQ(doc.Updates.back().Description, g.description);
  }
}

TEST(AnimationController, BracketsReportOnceAtTheOutermostEnd) {
  TAnimationController c;
  int begins = 0;
  std::vector<std::pair<TControllerHistoryMode, std::string>> ends;
  c.OnBeginUpdate = [&](TAnimationController*) { ++begins; };
  c.OnEndUpdate = [&](TAnimationController*, TControllerHistoryMode m, const std::string& d) {
    ends.emplace_back(m, d);
  };
  // The setters inside report nothing themselves, and the text given at the outer end replaces the
  // one from the frame change.
  c.BeginUpdate();
  c.SetFrameIndex(5);
  c.SetAnimating(true);  // a plain refresh does not replace the frame change
  c.EndUpdate("Move");
  EXPECT_EQ(begins, 1);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].first, chAddAlways);
  EXPECT_EQ(ends[0].second, "Move");
  // The description stays until a non-empty one replaces it.
  c.SetAnimating(false);
  EXPECT_EQ(ends.back().first, chUpdate);
  EXPECT_EQ(ends.back().second, "Move");
  // An unbalanced end is ignored.
  c.EndUpdate("x");
  EXPECT_EQ(ends.size(), 2u);
}

TEST(AnimationController, SuspendsRecordingAndKeyChanges) {
  TAnimationController c;
  c.SetAnimating(true);
  EXPECT_TRUE(c.IsRecording());
  c.SuspendRecording();
  EXPECT_FALSE(c.IsRecording());
  c.ResumeRecording();
  EXPECT_TRUE(c.IsRecording());
  int ends = 0;
  c.OnEndUpdate = [&](TAnimationController*, TControllerHistoryMode, const std::string&) { ++ends; };
  // A key change made while suspended is dropped, not kept for later: after resuming, the one new
  // call brings the count to 1.
  c.SuspendKeyChanges();
  c.KeyChanged();
  EXPECT_EQ(ends, 0);
  c.ResumeKeyChanges();
  c.KeyChanged();
  EXPECT_EQ(ends, 1);
}

// A value that starts a frame change of its own while the controller passes one.
class TReentrantOwner : public TAnimationContainer {
 public:
  using TAnimationContainer::TAnimationContainer;
  void ValueChanged(IInterface*) override {
    // The IsChanging test limits the jump to reports that arrive during a pass. Without it, the
    // SetValue call in the test below would already move the frame to 50.
    if (Controller()->IsChanging()) Controller()->SetFrameIndex(50);
  }
};

TEST(AnimationController, AFrameChangeDuringAPassDoesNotReachTheValues) {
  TAnimationController c;
  TReentrantOwner owner(&c);
  auto value = TAnimatedOrdinal::Create(&owner, 0, 0, 100);
  c.SetAnimating(true);
  c.SetFrameIndex(11);
  value->SetValue(100);  // keys 0 at frame 1 and 100 at frame 11
  c.SetFrameIndex(6);  // the value reports a change, and its owner moves to frame 50 during the pass
  EXPECT_EQ(c.FrameIndex(), 50);
  // This 50 is the value halfway between the keys, not the frame number; at frame 50, past the
  // last key, the value would be 100.
  EXPECT_EQ(value->Value(), 50) << "the value still shows frame 6";
  EXPECT_FALSE(c.IsChanging());
}

TEST(AnimationController, StandByControllerAnswersConstants) {
  IAnimationController* c = DummyAnimationController();
  EXPECT_EQ(c, DummyAnimationController());
  EXPECT_EQ(c->FrameCount(), 100);
  EXPECT_EQ(c->FrameIndex(), 1);
  EXPECT_EQ(c->FrameRate(), 160);
  EXPECT_FALSE(c->IsRecording());
  EXPECT_EQ(c->FrameToPosition(1), 0);
  EXPECT_EQ(c->PositionToFrame(159), 1);
  EXPECT_EQ(c->PositionToFrame(160), 2);
  // The setter has no effect, so one user of this shared object cannot change what another one
  // reads.
  c->SetFrameIndex(7);
  EXPECT_EQ(c->FrameIndex(), 1);
}

}  // namespace
}  // namespace zt
