/*
 * Checks when TAdvEdit hands its text to OnInput: after the set delay, at once with a delay of 0,
 * or on Enter or exit. Most tests type real key events into an edit in an active window, then
 * compare the recorded texts, since focus decides whether a change counts as input. The waits are
 * tied to the delays: 700 ms outlasts the 500 ms used here, while 400 ms falls short of it. The
 * last tests cover help requests, the popup menu shared by edits and memos, and the background
 * colour.
 */
#include "controls/widgets/AdvEdit.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "controls/SystemColors.h"
#include "controls/tests/EditTestSupport.h"

namespace zt::adv_edit {
namespace {

// Empty text passes, because the loop finds nothing to object to, so an edit that has been cleared
// counts as valid.
bool AllDigits(const QString& text) {
  for (QChar c : text)
    if (!c.isDigit()) return false;
  return true;
}

// An edit in an active window that takes digits only and records what it hands in.
struct TDigitEdit {
  // Window must stay declared before Edit: members are initialised in declaration order, and Edit
  // is bound to the widget that Window.Add returns.
  testing::TActiveWindow Window;
  TAdvEdit& Edit;
  std::vector<QString> Inputs;

  explicit TDigitEdit(int delay) : Edit(Window.Add(new TAdvEdit)) {
    Edit.SetDelay(delay);
    Edit.OnValidate = [](TAdvEdit& edit, bool& isValid) { isValid = AllDigits(edit.text()); };
    // The handler keeps the address of this fixture, so a fixture must stay where it was built; a
    // copy would still record into the first one.
    Edit.OnInput = [this](TAdvEdit& edit) { Inputs.push_back(edit.text()); };
    Window.Activate(Edit);
  }
};

using Texts = std::vector<QString>;

TEST(AdvEdit, DelayedCommitComesOnceAfterTheLastKey) {
  TDigitEdit t(500);
  QTest::keyClicks(&t.Edit, "123");
  // After 400 ms the 500 ms delay is still running, so nothing may have arrived. The next 300 ms
  // bring the total to 700 ms, past the delay.
  QTest::qWait(400);
  EXPECT_TRUE(t.Inputs.empty());
  QTest::qWait(300);
  EXPECT_EQ(t.Inputs, Texts{"123"});
}

TEST(AdvEdit, DelayZeroCommitsEveryValidKey) {
  TDigitEdit t(0);
  QTest::keyClicks(&t.Edit, "123");
  // There is no wait before this check, so with delay 0 the commit has to happen while the key is
  // being handled. The extra parentheses keep the macro from splitting the list at its commas.
  EXPECT_EQ(t.Inputs, (Texts{"1", "12", "123"}));
}

TEST(AdvEdit, NegativeDelayCommitsOnlyOnEnter) {
  TDigitEdit t(-1);
  QTest::keyClicks(&t.Edit, "12");
  QTest::qWait(700);
  EXPECT_TRUE(t.Inputs.empty());
  QTest::keyClick(&t.Edit, Qt::Key_Return);
  EXPECT_EQ(t.Inputs, Texts{"12"});
}

TEST(AdvEdit, InvalidTextIsPutBackOnEnterOrExitAndCommittedOnce) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Tab}) {
    SCOPED_TRACE(key);
    TDigitEdit t(500);
    auto& other = t.Window.Add(new QLineEdit);
    QTest::keyClicks(&t.Edit, "12");
    // Waiting for the timer makes "12" the last committed text, which is what the edit has to
    // return to after the invalid "x".
    QTest::qWait(700);
    ASSERT_EQ(t.Inputs, Texts{"12"});
    QTest::keyClicks(&t.Edit, "x");
    QTest::keyClick(&t.Edit, key);
    EXPECT_EQ(t.Edit.text(), "12");
    if (key == Qt::Key_Return) EXPECT_EQ(t.Edit.selectedText(), "12");
    else EXPECT_TRUE(other.hasFocus());
    // Enter or exit commits "12" a second time. The delay started by the keys could still fire, so
    // the test waits it out to show that no third entry follows.
    QTest::qWait(700);
    EXPECT_EQ(t.Inputs, (Texts{"12", "12"}));
  }
}

TEST(AdvEdit, LeavingUnchangedOrAssigningCommitsNothing) {
  TDigitEdit t(500);
  // Gives Tab another widget to move to, so that the key really takes the focus away from the
  // edit.
  t.Window.Add(new QLineEdit);
  QSignalSpy changes(&t.Edit, &QLineEdit::textChanged);
  // AssignText does emit textChanged, but neither the delay nor the later exit may turn the
  // assigned text into input.
  t.Edit.AssignText("7");
  EXPECT_EQ(changes.count(), 1);
  QTest::qWait(700);
  t.Edit.setFocus();
  QTest::keyClick(&t.Edit, Qt::Key_Tab);
  QTest::qWait(100);
  EXPECT_TRUE(t.Inputs.empty());
}

TEST(AdvEdit, TextSetByTheProgramWhileFocusedIsCommittedAfterTheDelay) {
  TDigitEdit t(500);
  // The fixture has already given the edit the focus, so SetText counts like typing here, in
  // contrast to AssignText. It still has to wait for the delay instead of committing at once.
  t.Edit.SetText("7");
  EXPECT_TRUE(t.Inputs.empty());
  QTest::qWait(700);
  EXPECT_EQ(t.Inputs, Texts{"7"});
}

TEST(AdvEdit, AContextMenuOrAnotherWindowIsNoExit) {
  // With a negative delay no timer can commit the "5", so any entry in Inputs would have to come
  // from a loss of focus wrongly taken for an exit.
  TDigitEdit t(-1);
  QTest::keyClicks(&t.Edit, "5");
  QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(0, 0), t.Edit.mapToGlobal(QPoint(0, 0)));
  QApplication::sendEvent(&t.Edit, &request);
  QTest::qWait(50);
  EditPopupMenuHandler().Menu().hide();
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_TRUE(t.Inputs.empty());
}

TEST(AdvEdit, TwoEditsShareTheDelayedCommit) {
  for (bool typeInB : {false, true}) {
    SCOPED_TRACE(typeInB);
    // No SetDelay and no OnValidate here: the edits run with their defaults, and the 700 ms wait
    // relies on the default delay being shorter than that.
    testing::TActiveWindow window;
    auto& a = window.Add(new TAdvEdit);
    auto& b = window.Add(new TAdvEdit);
    Texts inputs;  // "edit:text"
    a.OnInput = [&](TAdvEdit& e) { inputs.push_back("A:" + e.text()); };
    b.OnInput = [&](TAdvEdit& e) { inputs.push_back("B:" + e.text()); };
    window.Activate(a);
    QTest::keyClicks(&a, "5");
    QTest::mouseClick(&b, Qt::LeftButton);
    ASSERT_TRUE(b.hasFocus());
    // Checked straight after the click, before any wait: leaving A commits its pending "5" without
    // the timer. The later check then shows that the timer adds no second "A:5" and no entry for
    // an untouched B.
    EXPECT_EQ(inputs, Texts{"A:5"});
    if (typeInB) QTest::keyClicks(&b, "6");
    QTest::qWait(700);
    EXPECT_EQ(inputs, typeInB ? (Texts{"A:5", "B:6"}) : Texts{"A:5"});
  }
}

TEST(AdvEdit, DestroyedEditIsNeverCalledByTheTimer) {
  testing::TActiveWindow window;
  auto* edit = &window.Add(new TAdvEdit);
  window.Activate(*edit);
  int inputs = 0;
  edit->OnInput = [&](TAdvEdit&) { ++inputs; };
  QTest::keyClicks(edit, "1");
  // The key has started the delay, so the edit goes while its commit is still pending. The wait
  // then lets the delay run out with no edit left to call.
  delete edit;
  QTest::qWait(700);
  EXPECT_EQ(inputs, 0);
}

// Keeps the help texts asked for.
class TRecordingHelp : public IHelpViewer {
 public:
  // The viewer is registered for the whole program, so the destructor has to take it out again
  // before the object goes; otherwise later help requests would reach a dead object.
  TRecordingHelp() { SetHelpViewer(this); }
  ~TRecordingHelp() { SetHelpViewer(nullptr); }
  void ShowTextPopup(const std::string& text, QPoint) override { Texts.push_back(text); }
  void ShowContextPopup(int, QPoint) override {}
  std::vector<std::string> Texts;
};

TEST(AdvEdit, HelpShowsTheHelpTextAndAKeyboardMenuOpensInside) {
  TRecordingHelp help;
  TAdvEdit edit;
  edit.SetHelpText("Edit help");
  QHelpEvent request(QEvent::WhatsThis, QPoint(1, 1), edit.mapToGlobal(QPoint(1, 1)));
  EXPECT_TRUE(QApplication::sendEvent(&edit, &request));
  EXPECT_EQ(help.Texts, std::vector<std::string>{"Edit help"});

  TAdvMemo memo;
  memo.setPlainText("text");
  QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(50, 50), memo.mapToGlobal(QPoint(50, 50)));
  QApplication::sendEvent(&memo, &keyboard);
  QMenu& menu = EditPopupMenuHandler().Menu();
  EXPECT_EQ(EditPopupMenuHandler().PopupComponent(), &memo);
  // For a keyboard request the menu opens 4 pixels inside the memo's top left corner, whatever
  // position the event carries, here (50, 50).
  EXPECT_EQ(menu.pos(), memo.mapToGlobal(QPoint(4, 4)));
  menu.hide();
}

TEST(AdvEdit, BackgroundFollowsStateOrColor) {
  const QColor button = SystemColor(TSystemColor::clBtnFace);
  TAdvEdit edit;
  EXPECT_EQ(edit.palette().color(QPalette::Base), SystemColor(TSystemColor::clWindow));
  edit.setReadOnly(true);
  EXPECT_EQ(edit.palette().color(QPalette::Base), button);
  edit.Background().SetColor(Qt::yellow);
  // A colour of its own takes effect once the default is switched off, and it then wins over the
  // read-only colour.
  edit.Background().SetDefaultColor(false);
  EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(Qt::yellow));

  TAdvMemo memo;
  memo.setEnabled(false);
  EXPECT_EQ(memo.palette().color(QPalette::Base), button);
}

}  // namespace
}  // namespace zt::adv_edit
