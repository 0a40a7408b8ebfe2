// The eyedropper's modes with recording requesters and subscribers, the values it picks and substitutes, and its
// watch of the mouse with events sent offscreen (XcbEyedropper_test.cpp moves the real pointer).

#include "controls/Eyedropper.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/tests/EyedropperTestSupport.h"
#include "values/AnimatedFloat.h"

namespace zt {
namespace {

using namespace zt::testing;

// Indexes the names by the status value, so they must stay in the order of the enumerators, and a
// new status needs its name at the matching place.
std::string Name(TEyedropStatus status) {
  static const char* const names[] = {"none", "complex", "scalar", "color", "explore complex", "explore scalar"};
  return names[static_cast<int>(status)];
}

// A subscriber of the eyedropper that logs the status (and Starting) at every notification.
class TSubscriber {
 public:
  // Subscribes for its own lifetime. Event() builds the same object and method pair both times,
  // which is how Unsubscribe can find the entry. Sharing the requesters' log puts notifications
  // and callbacks into one sequence, so tests can check their order.
  explicit TSubscriber(Log& log) : FLog(log) { Eyedropper().Subscribe(Event()); }
  ~TSubscriber() { Eyedropper().Unsubscribe(Event()); }
  bool Raise = false;

 private:
  TNotifyEvent Event() { return TNotifyEvent::Of<&TSubscriber::Changed>(this); }
  void Changed(TObject*) {
    FLog.push_back("notify " + Name(Eyedropper().Status()) + (Eyedropper().Starting() ? " starting" : ""));
    // Logged before raising, so the entry is there even when the notification fails.
    if (Raise) throw std::runtime_error("subscriber failed");
  }
  Log& FLog;
};

// Every test leaves the program's eyedropper idle.
class EyedropperModes : public ::testing::Test {
 protected:
  // Runs before the fixture's members are destroyed, so a requester that hears this abort can
  // still write to the log. Subscribers local to a test are already gone by then and neither log
  // nor raise here.
  void TearDown() override { Eyedropper().Abort(); }
  TRequesters requesters;
  Log& log = requesters.log;
};

TEST_F(EyedropperModes, AStartEndsTheRunningModeAfterTheNewRequesterHearsDefault) {
  TComplexValue target;
  target.SetValue("1", "2");
  Eyedropper().StartExplore(requesters.Complex("A"), &target);
  TSubscriber subscriber(log);
  log.clear();
  TFloatValue scalar;
  Eyedropper().StartEyedropper(requesters.Float("B"), &scalar);
  // The new requester hears its default while the old mode is still installed. Then the old one is
  // aborted, the status passes through none, and the new mode is announced with Starting set.
  EXPECT_EQ(log, (Log{"B default", "A abort (active)", "notify none", "notify scalar starting"}));
  EXPECT_FALSE(Eyedropper().Starting());
  EXPECT_EQ(Eyedropper().Status(), TEyedropStatus::eyScalar);
  EXPECT_EQ(Eyedropper().View(), nullptr);
  // True from the start, before any mouse move has been looked at.
  EXPECT_TRUE(Eyedropper().IsMouseOnSurface());
}

TEST_F(EyedropperModes, AClickEndsTheModeBeforeTheRequesterHearsIt) {
  TComplexValue target;
  target.SetValue("1", "2");
  Eyedropper().StartExplore(requesters.Complex("A"), &target);
  TSubscriber subscriber(log);
  TExploreView* viewInCallback = nullptr;
  TComplexValue picked;
  picked.SetValue("0.5", "-3");
  Eyedropper().Process(picked, TEyedropProcessAction::epTrack);
  // Starts again with a callback that also looks at the view. This aborts the first mode, whose
  // entries are cleared below.
  Eyedropper().StartExplore(
      [&](TEyedropAction action, TComplexValue* value) {
        requesters.Complex("A")(action, value);
        if (action == TEyedropAction::eaClick) viewInCallback = Eyedropper().View();
      },
      &target);
  log.clear();
  Eyedropper().Process(picked, TEyedropProcessAction::epTrack);
  Eyedropper().Process(picked, TEyedropProcessAction::epClick);
  // The reverse of an abort: the status is already none when the requester hears the click, so it
  // may start something new from there. The view alone is still available during the callback and
  // is null afterwards.
  EXPECT_EQ(log, (Log{"A track 0.5/-3", "notify none", "A click 0.5/-3 (ended)"}));
  EXPECT_NE(viewInCallback, nullptr);
  EXPECT_EQ(Eyedropper().View(), nullptr);
  EXPECT_FALSE(Eyedropper().Active());
  // Nothing runs any more: reports and aborts go nowhere.
  log.clear();
  Eyedropper().Process(picked, TEyedropProcessAction::epClick);
  Eyedropper().Abort();
  EXPECT_TRUE(log.empty());
}

TEST_F(EyedropperModes, AnAbortIsHeardWhileTheModeIsInstalled) {
  Eyedropper().StartEyedropper(requesters.Color("C"));
  TSubscriber subscriber(log);
  log.clear();
  Eyedropper().Abort();
  // The requester hears the abort first, with the mode still active, and subscribers are told
  // afterwards.
  EXPECT_EQ(log, (Log{"C abort (active)", "notify none"}));
  EXPECT_FALSE(Eyedropper().Active());
}

TEST_F(EyedropperModes, TheStatusAnswersForEveryMode) {
  TComplexValue complex;
  TFloatValue scalar;
  TOrdinalValue ordinal(0, 10, 5);
  // One row for each way to start a mode, beginning with idle. Float and integer requesters share
  // the scalar statuses, a color mode is not numeric, and a view exists only while exploring.
  const struct {
    std::function<void()> start;
    TEyedropStatus status;
    bool eyedropping, exploring, numeric, view;
  } cases[] = {
      {[] { Eyedropper().Abort(); }, TEyedropStatus::eyNone, false, false, false, false},
      {[&] { Eyedropper().StartEyedropper(requesters.Complex("A"), &complex); }, TEyedropStatus::eyComplex, true,
       false, true, false},
      {[&] { Eyedropper().StartEyedropper(requesters.Float("A"), &scalar); }, TEyedropStatus::eyScalar, true, false,
       true, false},
      {[&] { Eyedropper().StartEyedropper(requesters.Integer("A"), &ordinal); }, TEyedropStatus::eyScalar, true,
       false, true, false},
      {[&] { Eyedropper().StartEyedropper(requesters.Color("A")); }, TEyedropStatus::eyColor, true, false, false,
       false},
      {[&] { Eyedropper().StartExplore(requesters.Complex("A"), &complex); }, TEyedropStatus::eyExploreComplex,
       false, true, true, true},
      {[&] { Eyedropper().StartExplore(requesters.Float("A"), &scalar); }, TEyedropStatus::eyExploreScalar, false,
       true, true, true},
      {[&] { Eyedropper().StartExplore(requesters.Integer("A"), &ordinal); }, TEyedropStatus::eyExploreScalar, false,
       true, true, true},
  };
  for (const auto& c : cases) {
    // No row ends its mode; the next start replaces it, so the rows also cover changing from each
    // mode to the next.
    c.start();
    SCOPED_TRACE(Name(c.status));
    EXPECT_EQ(Eyedropper().Status(), c.status);
    EXPECT_EQ(Eyedropper().Active(), c.status != TEyedropStatus::eyNone);
    EXPECT_EQ(Eyedropper().Eyedropping(), c.eyedropping);
    EXPECT_EQ(Eyedropper().Exploring(), c.exploring);
    EXPECT_EQ(Eyedropper().ActiveNumeric(), c.numeric);
    EXPECT_EQ(Eyedropper().View() != nullptr, c.view);
  }
}

TEST_F(EyedropperModes, ReportsOfTheOtherKindAreIgnored) {
  TComplexValue number;
  number.SetValue("7", "0");
  Eyedropper().StartEyedropper(requesters.Color("C"));
  // A click would normally end the mode, but a number means nothing to a color mode, so the mode
  // goes on and the color after it is still tracked.
  Eyedropper().Process(number, TEyedropProcessAction::epClick);
  Eyedropper().Process(TColor(0x123456), TEyedropProcessAction::epTrack);
  // 1193046 is 0x123456 in decimal.
  EXPECT_EQ(log, (Log{"C default", "C track 1193046"}));
  log.clear();
  TFloatValue scalar;
  Eyedropper().StartEyedropper(requesters.Float("F"), &scalar);
  Eyedropper().Process(TColor(0x123456), TEyedropProcessAction::epClick);
  Eyedropper().Process(number, TEyedropProcessAction::epTrack);
  // The ignored color click left the float mode running, and the number that follows arrives as
  // its real part alone.
  EXPECT_EQ(log, (Log{"F default", "C abort (active)", "F track 7"}));
}

TEST_F(EyedropperModes, ARaisingSubscriberStillEndsTheStart) {
  TSubscriber subscriber(log);
  subscriber.Raise = true;
  // The exception reaches the caller, yet Starting is reset and the mode stays installed. The
  // abort below raises as well and still ends the mode.
  EXPECT_THROW(Eyedropper().StartEyedropper(requesters.Color("C")), std::runtime_error);
  EXPECT_FALSE(Eyedropper().Starting());
  EXPECT_TRUE(Eyedropper().Active());
  EXPECT_THROW(Eyedropper().Abort(), std::runtime_error);
  EXPECT_FALSE(Eyedropper().Active());
}

// A reported number whose real part is any text, as a surface might hand over.
class TRawComplex : public TComplexValue {
 public:
  // Returns the text as given, so the eyedropper also meets texts that are no numbers.
  explicit TRawComplex(std::string text) : FText(std::move(text)) {}
  std::string RealValue() override { return FText; }

 private:
  std::string FText;
};

TEST_F(EyedropperModes, IntegerPicksRoundHalvesToEvenAndSaturate) {
  // The bounds -10 and 10 do not limit a pick: it saturates at the ends of a 32-bit integer, as
  // -5e12 giving -2147483648 shows.
  TOrdinalValue target(-10, 10, 3);
  Eyedropper().StartEyedropper(requesters.Integer("I"), &target);
  log.clear();
  // Halves go to the even neighbor: 3.5 to 4, 2.5 to 2. 2147483647.5 would round up to 2147483648
  // and is held at the maximum. A text that is no number, or one too large for a long double such
  // as 1e6000, gives no callback at all.
  const struct {
    const char* text;
    const char* heard;  // nullptr: no callback
  } cases[] = {
      {"3.5", "4"},   {"2.5", "2"},   {"-2.5", "-2"}, {"-5e12", "-2147483648"}, {"2147483647.5", "2147483647"},
      {"-2147483648.4", "-2147483648"}, {"0.49", "0"}, {"abc", nullptr}, {"1e6000", nullptr}, {"", nullptr},
      {"3,5", nullptr},
  };
  for (const auto& c : cases) {
    TRawComplex value(c.text);
    Eyedropper().Process(value, TEyedropProcessAction::epTrack);
    EXPECT_EQ(log, c.heard ? Log{std::string("I track ") + c.heard} : Log{}) << c.text;
    log.clear();
  }
}

TEST_F(EyedropperModes, AFloatPickTakesTheRealPartText) {
  TFloatValue target;
  Eyedropper().StartExplore(requesters.Float("F"), &target);
  TComplexValue value;
  // 25 digits are more than a long double can hold, so the click can only match if the text is
  // passed on without conversion. The imaginary part is dropped.
  value.SetValue("1.234567890123456789012345", "9");
  Eyedropper().Process(value, TEyedropProcessAction::epClick);
  EXPECT_EQ(log, (Log{"F default", "F click 1.234567890123456789012345 (ended)"}));
}

// Destroying an eyedropper with a running mode calls nobody back.
TEST_F(EyedropperModes, ADestroyedEyedropperCallsNobody) {
  {
    // A separate eyedropper, destroyed at the end of the block with its mode still running; the
    // log must hold nothing beyond the default from the start.
    TEyedropper own;
    own.StartEyedropper(requesters.Color("C"));
  }
  EXPECT_EQ(log, (Log{"C default"}));
}

// A counted float value that says when it goes.
class TCountedFloat : public TInterfacedObject, public IFloatValue {
 public:
  // Sets the flag from its destructor through a reference, so the flag has to outlive the object.
  explicit TCountedFloat(bool& freed) : FFreed(freed) {}
  ~TCountedFloat() override { FFreed = true; }
  long double Float() override { return 0; }
  std::string Value() override { return "0"; }
  bool IsValidValue(const std::string&) override { return true; }
  void SetFloat(long double) override {}
  void SetValue(const std::string&) override {}

 private:
  bool& FFreed;
};

TEST_F(EyedropperModes, ACountedTargetLivesUntilTheModeEnds) {
  bool freed = false;
  TInterfacePtr<IFloatValue> target = MakeInterfaced<TCountedFloat>(freed);
  // Only a plain pointer is passed, so the eyedropper has to take a reference of its own; after
  // the reset below that is the only one left.
  Eyedropper().StartEyedropper(requesters.Float("F"), target.get());
  target.reset();  // the layer that held it is deleted
  EXPECT_FALSE(freed);
  TFloatValue preview;
  bool freedToo = false;
  // Created after the release on purpose. Had the target been freed, this object could get the
  // same address and be mistaken for it, and the preview would then show 4 instead of 0.
  const TInterfacePtr<IFloatValue> newcomer = MakeInterfaced<TCountedFloat>(freedToo);
  TComplexValue value;
  value.SetValue("4", "0");
  Eyedropper().Process(value, TEyedropProcessAction::epTrack);
  Eyedropper().UpdateValue(preview, *newcomer);
  EXPECT_EQ(preview.Value(), "0");
  Eyedropper().Abort();
  // The end of the mode drops the last reference.
  EXPECT_TRUE(freed);
}

TEST_F(EyedropperModes, UpdateValueSubstitutesTheTrackedValueForTheTarget) {
  TFloatValue target, other, preview, otherPreview;
  target.SetValue("1");
  Eyedropper().StartEyedropper(requesters.Float("F"), &target);
  // Before anything is tracked the preview keeps the target's own value.
  Eyedropper().UpdateValue(preview, target);
  EXPECT_EQ(preview.Value(), "1");
  TComplexValue value;
  value.SetValue("2.75", "8");
  Eyedropper().Process(value, TEyedropProcessAction::epTrack);
  Eyedropper().UpdateValue(preview, target);
  // Other is not the target, so its preview stays at 0 although a value is being tracked.
  Eyedropper().UpdateValue(otherPreview, other);
  EXPECT_EQ(preview.Value(), "2.75");
  EXPECT_EQ(otherPreview.Value(), "0");
  // Values of another kind than the mode's are left alone.
  TComplexValue complexPreview;
  // The same object as preview and source: it would change if the float mode touched complex
  // values.
  Eyedropper().UpdateValue(complexPreview, complexPreview);
  TOrdinalValue ordinal(0, 10, 1);
  Eyedropper().UpdateValue(ordinal, ordinal);
  EXPECT_EQ(complexPreview.RealValue(), "0");
  EXPECT_EQ(ordinal.Value(), 1);

  // Integer and complex modes alike.
  TOrdinalValue count(0, 100, 10), countPreview(0, 100, 10);
  Eyedropper().StartExplore(requesters.Integer("I"), &count);
  value.SetValue("41.6", "0");
  Eyedropper().Process(value, TEyedropProcessAction::epTrack);
  Eyedropper().UpdateValue(countPreview, count);
  // The integer preview gets the rounded pick, 41.6 as 42.
  EXPECT_EQ(countPreview.Value(), 42);
  TComplexValue seed, seedPreview;
  seed.SetValue("1", "1");
  seedPreview.SetValue("1", "1");
  Eyedropper().StartEyedropper(requesters.Complex("Z"), &seed);
  value.SetValue("-0.5", "0.25");
  Eyedropper().Process(value, TEyedropProcessAction::epTrack);
  Eyedropper().UpdateValue(seedPreview, seed);
  EXPECT_EQ(seedPreview.RealValue(), "-0.5");
  EXPECT_EQ(seedPreview.ImagValue(), "0.25");
  // Without a running mode nothing is substituted.
  Eyedropper().Abort();
  // Set back to 1 first, so that a leftover substitution of -0.5 would show.
  seedPreview.SetValue("1", "1");
  Eyedropper().UpdateValue(seedPreview, seed);
  EXPECT_EQ(seedPreview.RealValue(), "1");
}

// The target is a single key, while a preview is normally asked for with the animated value that
// holds it. Both the holder and the key itself must match; another animated value with a key of
// its own must not.
TEST_F(EyedropperModes, AKeyAsTargetMatchesTheAnimatedValueThatHoldsIt) {
  TAnimationContainer owner(DummyAnimationController());
  const TInterfacePtr<IAnimatedFloatValue> animated = CreateAnimatedFloat(&owner, "1", 0, 0, {});
  const TInterfacePtr<IAnimatedFloatValue> another = CreateAnimatedFloat(&owner, "1", 0, 0, {});
  auto& keys = dynamic_cast<IAnimatedObject&>(*animated);
  keys.InsertKey(1);
  keys.InsertKey(5);
  dynamic_cast<IAnimatedObject&>(*another).InsertKey(5);
  // The key is reached through the animation interface and cast across to the float interface the
  // eyedropper needs.
  auto* key = dynamic_cast<IFloatValue*>(keys.Key(1));
  ASSERT_NE(key, nullptr);

  Eyedropper().StartExplore(requesters.Float("F"), key);
  TComplexValue value;
  value.SetValue("0.125", "0");
  Eyedropper().Process(value, TEyedropProcessAction::epTrack);
  TFloatValue preview, anotherPreview, keyPreview;
  Eyedropper().UpdateValue(preview, *animated);
  Eyedropper().UpdateValue(anotherPreview, *another);
  Eyedropper().UpdateValue(keyPreview, *key);
  EXPECT_EQ(preview.Value(), "0.125");
  EXPECT_EQ(anotherPreview.Value(), "0");
  EXPECT_EQ(keyPreview.Value(), "0.125");
  // A key its value dropped matches no source any more.
  keys.DeleteKey(1);
  TFloatValue afterDelete;
  Eyedropper().UpdateValue(afterDelete, *animated);
  EXPECT_EQ(afterDelete.Value(), "0");
  // Ended here, while the container and the animated values still exist, and not left to TearDown.
  Eyedropper().Abort();
}

// ---- The mouse watch ----

// Events through the window, as the platform delivers them.
void SendMove(TSurfaceWindow& w, QPoint windowPoint) {
  // Sent to the native window and not to a widget, so Qt itself finds the widget under the point.
  // The window must have been shown, or there is no handle.
  QTest::mouseMove(w.window.windowHandle(), windowPoint);
  QApplication::processEvents();
}

TEST_F(EyedropperModes, MovesReportThroughTheSurfaceUnderTheMouse) {
  if (QGuiApplication::platformName() == "xcb") GTEST_SKIP() << "the Xcb group moves the real pointer";
  TSurfaceWindow w;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
  TComplexValue target;
  Eyedropper().StartEyedropper(requesters.Complex("A"), &target);
  log.clear();
  SendMove(w, w.At(w.surface, {20, 30}));
  // The child is no surface, so the report comes from the surface around it and in that surface's
  // coordinates: 100 + 5 and 100 + 6.
  SendMove(w, w.At(w.surfaceChild, {5, 6}));
  EXPECT_EQ(log, (Log{"A track 20/30", "A track 105/106"}));
  EXPECT_TRUE(Eyedropper().IsMouseOnSurface());
  log.clear();
  // A surface that answers false counts as no surface, like a disabled one or a plain widget. Each
  // such move is reported as a default of its own, without merging repeats, so four moves give
  // four entries.
  SendMove(w, w.At(w.refusing, {50, 50}));
  EXPECT_FALSE(Eyedropper().IsMouseOnSurface());
  SendMove(w, w.At(w.refusing, {51, 50}));
  SendMove(w, w.At(w.disabled, {50, 50}));
  SendMove(w, w.At(w.plain, {50, 50}));
  EXPECT_EQ(log, (Log{"A default", "A default", "A default", "A default"}));
  // Moves with the left button held report nothing.
  SendMove(w, w.At(w.plain, {60, 50}));
  log.clear();
  // The press is on the plain widget and the drag passes over a surface, yet neither a track nor a
  // default may be heard until the button is released.
  QTest::mousePress(w.window.windowHandle(), Qt::LeftButton, {}, w.At(w.plain, {60, 50}));
  QTest::mouseMove(w.window.windowHandle(), w.At(w.surface, {40, 40}));
  QTest::mouseMove(w.window.windowHandle(), w.At(w.plain, {70, 50}));
  QTest::mouseRelease(w.window.windowHandle(), Qt::LeftButton, {}, w.At(w.plain, {70, 50}));
  // The streamed front() is evaluated only when the expectation fails, that is when the log has an
  // entry.
  EXPECT_TRUE(log.empty()) << log.front();
  // A click on the surface picks; afterwards moves go nowhere.
  SendMove(w, w.At(w.surface, {7, 8}));
  log.clear();
  // The surface picks on the press, which ends the mode; the release and the move after it find
  // nothing running.
  QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, w.At(w.surface, {7, 8}));
  SendMove(w, w.At(w.surface, {9, 9}));
  EXPECT_EQ(log, (Log{"A click 7/8 (ended)"}));
}

}  // namespace
}  // namespace zt
