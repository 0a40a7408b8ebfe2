// The animated combo box, track bar and check box bound to a recording subject.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "controls/animation/AnimationCheckBox.h"
#include "controls/animation/AnimationComboBox.h"
#include "controls/animation/AnimationPopupMenu.h"
#include "controls/animation/AnimationTrackBar.h"
#include "controls/tests/EditTestSupport.h"
#include "controls/tests/RecordingAnimationSubject.h"

namespace zt {
namespace {

using testing::TRecordingAnimationSubject;
using testing::TRecordingEyedropSubject;
using testing::Calls;
using testing::kCtrlShift;
using enum TAnimationSubjectStateFlag;

// A control of type Control in an active window with the focus, bound to a subject of type Subject.
template <class Control, class Subject = TRecordingAnimationSubject>
struct TBound {
  // Declared before Widget, whose initializer adds the control to this window.
  testing::TActiveWindow Window;
  Control& Widget;
  TInterfacePtr<Subject> Recorder = MakeInterfaced<Subject>();

  explicit TBound(Control* control, const char* text = "1") : Widget(Window.Add(control)) {
    Recorder->State = {ssEnabled, ssAnimatable};
    Recorder->Text = text;
    // State and Text must be set by now, since binding is what carries them to the control.
    Recorder->BindTo(&Widget);
    Window.Activate(Widget);
    // Drops whatever binding and focusing recorded, so that a test sees the calls it causes
    // itself.
    Recorder->Calls.clear();
  }
  // The recorder must not keep pointing at a control that the window is about to delete.
  ~TBound() { Recorder->Control = nullptr; }

  // Shows a new state and text as a subject does after a change. The recorded calls stay, so a
  // test can check that rebinding sent nothing.
  void Rebind(TAnimationSubjectState state, const char* text) {
    Recorder->State = state;
    Recorder->Text = text;
    Recorder->BindTo(&Widget);
  }
};

// Three items, so the subject's texts "0" to "2" are valid indexes.
TAnimationComboBox* ListCombo() {
  auto* combo = new TAnimationComboBox(TComboBoxStyle::csDropDownList);
  combo->addItems({"a", "b", "c"});
  return combo;
}

// The screen point where a keyboard request opens the animation menu over Control.
QPoint KeyboardMenuPosition(QWidget& control) {
  QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(0, 0), control.mapToGlobal(QPoint(0, 0)));
  QApplication::sendEvent(&control, &request);
  QMenu& menu = AnimationPopupMenu().Menu();
  // Read before the menu is hidden. The menu is shared by the controls and must not stay open for
  // the next test.
  const QPoint position = menu.pos();
  menu.hide();
  return position;
}

// Compares the first occurrence of each call and is false if either one is missing.
bool Precedes(const Calls& calls, const std::string& first, const std::string& second) {
  const auto a = std::find(calls.begin(), calls.end(), first);
  const auto b = std::find(calls.begin(), calls.end(), second);
  return a != calls.end() && b != calls.end() && a < b;
}

TEST(AnimationComboBox, ListStyleShowsTheSubjectsItem) {
  TBound<TAnimationComboBox> t(ListCombo(), "1");
  EXPECT_EQ(t.Widget.currentIndex(), 1);
  struct TCase {
    TAnimationSubjectState State;
    const char* Text;
    int Index;
  };
  // An ambiguous state wins over a valid text, so "1" still shows no item. Text that is no number
  // clears the choice as well.
  const TCase cases[] = {
      {{ssEnabled, ssAmbiguous}, "1", -1},
      {{ssEnabled}, "2", 2},
      {{ssEnabled}, "x", -1},
      {{ssEnabled}, "7", -1},  // Qt chooses nothing for an index beyond the items
  };
  for (const TCase& test : cases) {
    t.Rebind(test.State, test.Text);
    EXPECT_EQ(t.Widget.currentIndex(), test.Index) << test.Text;
  }
  // Gives a delayed commit time to fire, so that a wrongly sent SetText would be in the list.
  QTest::qWait(600);
  for (const std::string& call : t.Recorder->Calls) EXPECT_EQ(call.rfind("SetText", 0), std::string::npos) << call;
}

TEST(AnimationComboBox, PickedItemGoesToTheSubjectBeforeOnClick) {
  TBound<TAnimationComboBox> t(ListCombo(), "0");
  // Writes into the subject's own list, which puts both events into one order.
  t.Widget.OnClick = [&](TAdvComboBox&) { t.Recorder->Calls.push_back("OnClick"); };
  QTest::keyClick(&t.Widget, Qt::Key_Down);
  const Calls& calls = t.Recorder->Calls;
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetText(1)"), 1);
  EXPECT_TRUE(Precedes(calls, "SetText(1)", "OnClick"));
}

TEST(AnimationComboBox, ListStyleOffersNoEyedropperButPassesTheKeys) {
  TBound<TAnimationComboBox, TRecordingEyedropSubject> t(ListCombo());
  EXPECT_FALSE(t.Widget.GetEyedropEnabled());
  // The eyedropper is not offered for a list, yet its shortcut still reaches the subject.
  QTest::keyClick(&t.Widget, Qt::Key_E, kCtrlShift);
  QTest::keyClick(&t.Widget, Qt::Key_K, kCtrlShift);
  EXPECT_EQ(t.Recorder->Calls, (Calls{"StartEyedropper", "SetIsKeyFrame(true)"}));
}

TEST(AnimationComboBox, FreeTextCommitsOnceAfterTheDelay) {
  TBound<TAnimationComboBox> t(new TAnimationComboBox(TComboBoxStyle::csDropDown), "1");
  EXPECT_EQ(t.Widget.Text(), "1");
  // The typed text has to replace the "1" rather than join it.
  t.Widget.SelectAll();
  QTest::keyClicks(&t.Widget, "42");
  QTest::qWait(700);
  const Calls& calls = t.Recorder->Calls;
  const auto isSetText = [](const std::string& call) { return call.rfind("SetText", 0) == 0; };
  // Two keystrokes must end in one commit: "4" on its own never reaches the subject.
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), isSetText), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetText(42)"), 1);
}

TEST(AnimationComboBox, EyedropperTogglesAndLeavesOnePanelBesideTheArrow) {
  testing::TActiveWindow window;
  // The eyedrop panel becomes a sibling of the combo box, so the test needs a holder of its own
  // whose children it can search.
  QWidget& holder = window.Add(new QWidget);
  holder.setFixedSize(200, 50);
  auto* combo = new TAnimationComboBox(TComboBoxStyle::csDropDown, &holder);
  combo->setGeometry(10, 10, 120, 22);
  auto subject = MakeInterfaced<TRecordingEyedropSubject>();
  subject->State = {ssEnabled};
  subject->BindTo(combo);
  window.Activate(*combo);
  EXPECT_TRUE(combo->GetEyedropEnabled());

  QTest::keyClick(combo, Qt::Key_E, kCtrlShift);
  QTest::keyClick(combo, Qt::Key_X, kCtrlShift);
  EyedropBar().HideBar();
  // Widgets given to deleteLater remain children until this event is delivered; without it, panels
  // already discarded would be counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QList<TEyedropPanel*> panels;
  for (QObject* child : holder.children())
    if (auto* panel = dynamic_cast<TEyedropPanel*>(child)) panels.append(panel);
  ASSERT_EQ(panels.size(), 1);
  EXPECT_EQ(panels[0]->Mode(), TControlEyedropMode::ceExplore);
  // The panel keeps 2 pixels from the combo box's top and bottom: 10 + 2 = 12, and 22 - 4 = 18 for
  // its height.
  EXPECT_EQ(panels[0]->y(), 12);
  EXPECT_EQ(panels[0]->width(), 18);
  EXPECT_EQ(panels[0]->height(), 18);
  // Its right edge is at the drop-down arrow, x 99 of a combo box this size under the tests' style.
  EXPECT_EQ(panels[0]->x(), 91);

  QTest::keyClick(combo, Qt::Key_X, kCtrlShift);
  QTest::keyClick(combo, Qt::Key_E, kCtrlShift);
  QTest::keyClick(combo, Qt::Key_E, kCtrlShift);
  // The keys were E, X, X, E, E. Going from eyedropper to explore sends no abort in between;
  // pressing the key of the running mode does.
  EXPECT_EQ(subject->Calls, (Calls{"StartEyedropper", "StartExplore", "AbortEyedropper", "StartEyedropper",
                                   "AbortEyedropper"}));
  // The combo box does not call the eyedrop bar back.
  EXPECT_EQ(EyedropBar().Control(), nullptr);
  subject->Control = nullptr;
}

TEST(AnimationComboBox, KeyboardMenuOpensAtTheClientPoint) {
  TBound<TAnimationComboBox> t(ListCombo());
  // The request was made at the control's corner, but the menu opens at the fixed client point (4,
  // 4).
  EXPECT_EQ(KeyboardMenuPosition(t.Widget), t.Widget.mapToGlobal(QPoint(4, 4)));
}

TEST(AnimationTrackBar, PositionFollowsTheSubjectAndTheThumbCommits) {
  auto* bar = new TAnimationTrackBar;
  bar->setFixedSize(100, 21);
  TBound<TAnimationTrackBar> t(bar, "50");
  EXPECT_EQ(t.Widget.Position(), 50);
  // Text that is no number puts the thumb at the minimum, and that correction is not sent back to
  // the subject.
  t.Rebind({ssEnabled}, "abc");
  EXPECT_EQ(t.Widget.Position(), t.Widget.Min());
  EXPECT_TRUE(t.Recorder->Calls.empty());

  t.Widget.OnChange = [&](TAdvTrackBar&) { t.Recorder->Calls.push_back("OnChange"); };
  t.Widget.repaint();  // painting finds the track
  QTest::mousePress(&t.Widget, Qt::LeftButton, {}, QPoint(t.Widget.width() - 1, t.Widget.height() / 2));
  QTest::mouseRelease(&t.Widget, Qt::LeftButton, {}, QPoint(t.Widget.width() - 1, t.Widget.height() / 2));
  // Here the owner hears first, unlike with the combo box and the check box, and press and release
  // together send one value.
  EXPECT_EQ(t.Recorder->Calls, (Calls{"OnChange", "SetText(100)"}));

  t.Recorder->Calls.clear();
  // The track bar does not pass the key frame shortcut on.
  QTest::keyClick(&t.Widget, Qt::Key_K, kCtrlShift);
  EXPECT_TRUE(t.Recorder->Calls.empty());
}

TEST(AnimationCheckBox, ShowsTheFlagAndSendsClicksBeforeTheOwnerHears) {
  TBound<TAnimationCheckBox> t(new TAnimationCheckBox("flag"), "1");
  EXPECT_EQ(t.Widget.checkState(), Qt::Checked);
  t.Rebind({ssEnabled, ssAmbiguous}, "1");
  // An ambiguous subject shows the third state, whatever its text says.
  EXPECT_EQ(t.Widget.checkState(), Qt::PartiallyChecked);
  EXPECT_TRUE(t.Recorder->Calls.empty());

  QObject::connect(&t.Widget, &QAbstractButton::clicked, [&] { t.Recorder->Calls.push_back("OnClick"); });
  QTest::mouseClick(&t.Widget, Qt::LeftButton, {}, QPoint(5, t.Widget.height() / 2));
  // A click on the partial state checks the box, so "1" is sent, and the subject has it before the
  // clicked handler runs.
  EXPECT_EQ(t.Recorder->Calls, (Calls{"SetText(1)", "OnClick"}));

  t.Rebind({ssEnabled}, "abc");
  // Text that is no number counts as unchecked, so the next click sends "1" again.
  EXPECT_EQ(t.Widget.checkState(), Qt::Unchecked);
  t.Recorder->Calls.clear();
  QTest::mouseClick(&t.Widget, Qt::LeftButton, {}, QPoint(5, t.Widget.height() / 2));
  EXPECT_EQ(t.Recorder->Calls, (Calls{"SetText(1)", "OnClick"}));
}

TEST(AnimationCheckBox, CtrlShiftKAndTheKeyboardMenu) {
  TBound<TAnimationCheckBox> t(new TAnimationCheckBox("flag"));
  QTest::keyClick(&t.Widget, Qt::Key_K, kCtrlShift);
  EXPECT_EQ(t.Recorder->Calls, (Calls{"SetIsKeyFrame(true)"}));
  EXPECT_EQ(KeyboardMenuPosition(t.Widget), t.Widget.mapToGlobal(QPoint(4, 4)));
}

}  // namespace
}  // namespace zt
