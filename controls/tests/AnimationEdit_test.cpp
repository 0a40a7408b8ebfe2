/*
 * Sends real key and focus events to the animation edits in an active window and compares the
 * calls that reach a recording subject with an expected list. A fixture binds edit and subject to
 * each other, so the text an edit shows comes from the subject's fields, which the tests change by
 * hand. Typed text reaches the subject after a delay, so a test waits, presses Enter, refreshes or
 * asks for pending commits before it checks. The clipboard manager is registered for the whole
 * process and has to be unregistered again.
 */
#include "controls/animation/AnimationEdit.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "controls/widgets/CommitTimer.h"
#include "controls/tests/EditTestSupport.h"
#include "controls/tests/RecordingAnimationSubject.h"

namespace zt {
namespace {

using testing::TRecordingAnimationSubject;
using testing::TRecordingEyedropSubject;
using testing::Calls;
using testing::kCtrlShift;
using enum TAnimationSubjectStateFlag;

// An edit of type Edit in an active window, bound to a subject of type Subject that binds it again after changes.
template <class Edit, class Subject = TRecordingAnimationSubject>
struct TBoundEdit {
  // Declared before Control because Control's initialiser calls Window.Add, and members are
  // initialised in the order of their declaration.
  testing::TActiveWindow Window;
  Edit& Control;
  TInterfacePtr<Subject> Recorder = MakeInterfaced<Subject>();

  TBoundEdit() : Control(Window.Add(new Edit)) {
    // Set before the first Bind: without ssEnabled the edit would be disabled, and a disabled
    // widget takes neither focus nor keys.
    Recorder->State = {ssEnabled, ssAnimatable};
    Recorder->Text = "1";
    Recorder->RealText = "0.25";
    Recorder->ImagText = "-1.5";
    Recorder->Control = &Control;
    Bind();
    Window.Activate(Control);
    // Drops whatever binding and activation recorded, so that a test's list starts with its own
    // first action.
    Recorder->Calls.clear();
  }
  // Runs before the members are destroyed, so the subject forgets the edit while the edit still
  // exists.
  ~TBoundEdit() { Recorder->Control = nullptr; }

  void Bind() {
    // The recorder can be passed as either interface. The edits for one part of a complex number
    // take the complex one, the others the scalar one; if constexpr compiles only the call that
    // fits Edit.
    if constexpr (std::is_base_of_v<TAnimationComplexEdit, Edit>)
      Control.SetSubject(TInterfacePtr<IAnimationComplexSubject>(Recorder.get()));
    else
      Control.SetSubject(TInterfacePtr<IAnimationScalarSubject>(Recorder.get()));
  }
};

TEST(AnimationEdit, CtrlShiftKTogglesTheKeyAndTypesNothing) {
  TBoundEdit<TAnimationEdit> t;
  QTest::keyClick(&t.Control, Qt::Key_K, kCtrlShift);
  // The shortcut sends the opposite of the subject's present flag, so the flag is raised by hand
  // to make the second press send false.
  t.Recorder->IsKeyFrame = true;
  QTest::keyClick(&t.Control, Qt::Key_K, kCtrlShift);
  EXPECT_EQ(t.Recorder->Calls, (Calls{"SetIsKeyFrame(true)", "SetIsKeyFrame(false)"}));
  EXPECT_EQ(t.Control.text(), "1");
  // Other letters with Ctrl+Shift insert nothing either.
  QTest::keyClick(&t.Control, Qt::Key_Q, kCtrlShift);
  EXPECT_EQ(t.Control.text(), "1");
}

TEST(AnimationEdit, WithoutSubjectTheShortcutsDoNothing) {
  testing::TActiveWindow window;
  TAnimationEdit& edit = window.Add(new TAnimationEdit);
  window.Activate(edit);
  QTest::keyClick(&edit, Qt::Key_K, kCtrlShift);
  QTest::keyClick(&edit, Qt::Key_E, kCtrlShift);
  EXPECT_EQ(edit.Indicator().State(), TAnimationIndicatorState::isOff);
  EXPECT_FALSE(edit.GetEyedropEnabled());
}

TEST(AnimationEdit, EyedropperAndExploreToggleThroughTheSubject) {
  TBoundEdit<TAnimationEdit, TRecordingEyedropSubject> t;
  EXPECT_TRUE(t.Control.GetEyedropEnabled());
  QTest::keyClick(&t.Control, Qt::Key_E, kCtrlShift);
  EXPECT_EQ(t.Control.GetEyedropMode(), TControlEyedropMode::ceEyedropper);
  // X switches straight from eyedropper to Explore without an abort in between. The next X turns
  // Explore off with AbortEyedropper, and the last two presses of E start and abort again: five
  // presses, five calls.
  QTest::keyClick(&t.Control, Qt::Key_X, kCtrlShift);
  EXPECT_EQ(t.Control.GetEyedropMode(), TControlEyedropMode::ceExplore);
  QTest::keyClick(&t.Control, Qt::Key_X, kCtrlShift);
  QTest::keyClick(&t.Control, Qt::Key_E, kCtrlShift);
  QTest::keyClick(&t.Control, Qt::Key_E, kCtrlShift);
  EXPECT_EQ(t.Recorder->Calls,
            (Calls{"StartEyedropper", "StartExplore", "AbortEyedropper", "StartEyedropper", "AbortEyedropper"}));

  // This recorder has no eyedropper support, so both shortcuts must be ignored although a subject
  // is bound.
  TBoundEdit<TAnimationEdit> plain;
  EXPECT_FALSE(plain.Control.GetEyedropEnabled());
  QTest::keyClick(&plain.Control, Qt::Key_E, kCtrlShift);
  QTest::keyClick(&plain.Control, Qt::Key_X, kCtrlShift);
  EXPECT_TRUE(plain.Recorder->Calls.empty());
}

TEST(AnimationEdit, TypedTextGoesToTheSubjectBeforeOnInput) {
  TBoundEdit<TAnimationEdit> t;
  bool validateAsked = false;
  t.Control.OnValidate = [&](TAdvEdit&, bool&) { validateAsked = true; };
  t.Control.OnInput = [&](TAdvEdit&) { t.Recorder->Calls.push_back("OnInput"); };
  t.Control.selectAll();
  QTest::keyClicks(&t.Control, "2.5");
  t.Recorder->Text = "2.50";  // as the subject formats the value once set
  // The commit delay is pinned from both sides: nothing may be sent 300 ms after the last key, and
  // the text must have gone once 700 ms have passed.
  QTest::qWait(300);
  EXPECT_TRUE(std::find(t.Recorder->Calls.begin(), t.Recorder->Calls.end(), "SetText(2.5)") ==
              t.Recorder->Calls.end());
  QTest::qWait(400);
  const Calls& calls = t.Recorder->Calls;
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetText(2.5)"), 1);
  const auto set = std::find(calls.begin(), calls.end(), "SetText(2.5)");
  // The neighbours of the found call are dereferenced next, so the test stops here if either one
  // is absent.
  ASSERT_TRUE(set != calls.begin() && set != calls.end() && set + 1 != calls.end());
  EXPECT_EQ(*(set - 1), "IsValidText(2.5)");
  EXPECT_EQ(*(set + 1), "OnInput");
  EXPECT_EQ(t.Control.text(), "2.50");
  EXPECT_FALSE(validateAsked);

  // Invalid text and Enter: the last committed text comes back and is sent again.
  t.Recorder->InvalidTexts = {"2.50x"};
  t.Recorder->Calls.clear();
  // Moves the caret behind the last character without selecting, so that the x makes "2.50x", the
  // text listed as invalid.
  t.Control.end(false);
  QTest::keyClick(&t.Control, Qt::Key_X);
  QTest::keyClick(&t.Control, Qt::Key_Return);
  EXPECT_EQ(t.Control.text(), "2.50");
  EXPECT_EQ(std::count(t.Recorder->Calls.begin(), t.Recorder->Calls.end(), "SetText(2.50)"), 1);
}

// The values change (another frame) while typed text waits for its delayed commit.
TEST(AnimationEdit, ARefreshCommitsPendingTypedTextFirstAndStoresNoOtherValue) {
  TBoundEdit<TAnimationEdit> t;
  // Keeps only the calls that begin with SetText, since validity checks are recorded in the same
  // list.
  const auto sets = [&t] {
    Calls result;
    for (const std::string& call : t.Recorder->Calls)
      if (call.rfind("SetText", 0) == 0) result.push_back(call);
    return result;
  };
  t.Control.selectAll();
  QTest::keyClicks(&t.Control, "9");
  t.Recorder->Text = "2";  // the value at the new frame
  t.Bind();
  EXPECT_EQ(sets(), (Calls{"SetText(9)"}));
  EXPECT_EQ(t.Control.text(), "2");
  // Waits past the delay to show that the refresh also ended the pending commit: 9 is not sent
  // twice, and the displayed 2 is not sent at all.
  QTest::qWait(700);
  EXPECT_EQ(sets(), (Calls{"SetText(9)"}));

  // The program commits what is pending before it moves to another frame; the key commands of the control do too.
  t.Recorder->Calls.clear();
  QTest::keyClicks(&t.Control, "7");
  CommitTimer::CommitPending();
  EXPECT_EQ(sets(), (Calls{"SetText(27)"}));
  t.Recorder->Calls.clear();
  // The subject's Text is still "2", so the edit shows that again after the commit of 27, and
  // typing 5 at the end gives 25.
  t.Control.end(false);
  QTest::keyClicks(&t.Control, "5");
  QTest::keyClick(&t.Control, Qt::Key_K, kCtrlShift);
  // The typed text has to be sent before the key is set, so the key call must come last.
  EXPECT_EQ(t.Recorder->Calls.back(), "SetIsKeyFrame(true)");
  EXPECT_EQ(sets(), (Calls{"SetText(25)"}));
}

TEST(AnimationEdit, PartEditsUseTheirPartCalls) {
  TBoundEdit<TAnimationRealEdit> real;
  EXPECT_EQ(real.Control.text(), "0.25");
  real.Control.selectAll();
  QTest::keyClicks(&real.Control, "3");
  QTest::keyClick(&real.Control, Qt::Key_Return);
  EXPECT_EQ(real.Recorder->Calls, (Calls{"IsValidRealText(3)", "IsValidRealText(3)", "SetRealText(3)"}));

  TBoundEdit<TAnimationImagEdit> imag;
  EXPECT_EQ(imag.Control.text(), "-1.5");
  imag.Control.selectAll();
  QTest::keyClicks(&imag.Control, "4");
  QTest::keyClick(&imag.Control, Qt::Key_Return);
  EXPECT_EQ(imag.Recorder->Calls, (Calls{"IsValidImagText(4)", "IsValidImagText(4)", "SetImagText(4)"}));
}

TEST(AnimationEdit, ComplexCopyAndPasteTheWholeNumber) {
  auto manager = std::make_shared<testing::TRecordingClipboardManager>();
  RegisterAnimationClipboardManager(manager);
  TBoundEdit<TAnimationImagEdit> t;
  QTest::keyClick(&t.Control, Qt::Key_C, kCtrlShift);
  // The edit shows only the imaginary part, yet both parts are copied, joined by a slash.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "0.25/-1.5");
  EXPECT_EQ(manager->ComplexCopies, 1);

  struct TCase {
    const char* Clipboard;
    bool CanPaste;
    Calls Expected;
  };
  // The text is split at its first slash, so "1/2/3" gives 1 and 2/3. Without a slash nothing is
  // sent, and neither is a well-formed text when the manager refuses.
  const TCase cases[] = {
      {"1/2", true, {"SetText(1,2)"}},
      {"1/2/3", true, {"SetText(1,2/3)"}},
      {"12", true, {}},
      {"1/2", false, {}},
  };
  for (const TCase& test : cases) {
    t.Recorder->Calls.clear();
    manager->PasteComplexAnswer = test.CanPaste;
    QGuiApplication::clipboard()->setText(test.Clipboard);
    QTest::keyClick(&t.Control, Qt::Key_V, kCtrlShift);
    EXPECT_EQ(t.Recorder->Calls, test.Expected) << test.Clipboard << " " << test.CanPaste;
  }
  RegisterAnimationClipboardManager(nullptr);
  t.Recorder->Calls.clear();
  // The clipboard still holds "1/2" from the last row, so only the absent manager can stop this
  // paste.
  QTest::keyClick(&t.Control, Qt::Key_V, kCtrlShift);
  EXPECT_TRUE(t.Recorder->Calls.empty());
}

TEST(AnimationEdit, AmbiguousValueShowsOnlyWhileFocused) {
  TBoundEdit<TAnimationEdit> t;
  // Lives on the stack and is declared after t, so it is destroyed before the window; a Qt parent
  // deletes the children it still has.
  QLineEdit other;
  t.Window.Add(&other);
  other.setFocus();
  QApplication::processEvents();
  t.Recorder->State.Include(ssAmbiguous);
  t.Bind();
  EXPECT_EQ(t.Control.text(), "");

  t.Control.setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(t.Control.text(), "1");
  EXPECT_EQ(t.Control.selectedText(), "1");
  other.setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(t.Control.text(), "");
  // Showing and clearing the text as focus comes and goes is display only and must not be sent as
  // input.
  for (const std::string& call : t.Recorder->Calls) EXPECT_EQ(call.rfind("SetText", 0), std::string::npos) << call;
}

TEST(AnimationEdit, TextsShownWhileTheEyedropperTracksAreNotCommitted) {
  TBoundEdit<TAnimationEdit, TRecordingEyedropSubject> t;
  t.Control.OnInput = [&](TAdvEdit&) { t.Recorder->Calls.push_back("OnInput"); };
  t.Control.Eyedropper();
  // Removes the call that started the eyedropper, so the list must stay empty through the wait
  // that follows.
  t.Recorder->Calls.clear();
  t.Control.setText("7");
  QTest::qWait(600);
  EXPECT_TRUE(t.Recorder->Calls.empty());
}

TEST(AnimationEdit, HoldsItsSubjectUntilUnboundOrDestroyed) {
  auto subject = MakeInterfaced<TRecordingAnimationSubject>();
  subject->State = {ssModifiedParameterValue, ssEnabled, ssAnimated};
  const std::int32_t count = subject->RefCount();
  {
    QWidget parent;
    auto* edit = new TAnimationEdit(&parent);
    edit->SetSubject(subject);
    EXPECT_EQ(subject->RefCount(), count + 1);
    EXPECT_TRUE(edit->font().bold());
    EXPECT_EQ(edit->Indicator().State(), TAnimationIndicatorState::isAnimated);
    edit->SetSubject(nullptr);
    EXPECT_EQ(subject->RefCount(), count);
    // Bound again on purpose: the parent deletes the edit at the end of the block, and the count
    // after it shows that the destructor releases the subject.
    edit->SetSubject(subject);
  }
  EXPECT_EQ(subject->RefCount(), count);
}

}  // namespace
}  // namespace zt
