/*
 * Checks an editable combo box that reports its text through OnInput, either at once or after a
 * delay, once OnValidate accepts it. The shared fixture puts a digits-only box into an active
 * window and collects each reported text, so a test compares the whole list and also notices a
 * report too many. Real key and mouse events drive the list and the edit part, and waits of 700 ms
 * outlast the 500 ms delay. Other tests cover the context menu, owner drawing, list events and
 * colours.
 */
#include "controls/widgets/AdvComboBox.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <vector>

#include "controls/SystemColors.h"
#include "controls/tests/EditTestSupport.h"

namespace zt {
namespace {

using Texts = std::vector<QString>;

// An editable combo box in an active window with three items, taking digits only.
struct TDigitCombo {
  // Has to be declared before Combo, whose reference is initialised with what Window.Add returns.
  testing::TActiveWindow Window;
  TAdvComboBox& Combo;
  Texts Inputs;

  explicit TDigitCombo(int delay, TComboBoxStyle style = TComboBoxStyle::csDropDown)
      : Combo(Window.Add(new TAdvComboBox(style))) {
    Combo.addItems({"10", "20", "30"});
    Combo.SetDelay(delay);
    Combo.OnValidate = [](TAdvComboBox& combo, bool& isValid) {
      // Only ever turns isValid off, so an empty text leaves it as it came in.
      for (QChar c : combo.Text()) isValid = isValid && c.isDigit();
    };
    // Set after the items were added, so that filling the list cannot show up in Inputs.
    Combo.OnInput = [this](TAdvComboBox& combo) { Inputs.push_back(combo.Text()); };
    Window.Activate(Combo);
  }

  // Opens the list and picks the item below the current one with the keyboard.
  void PickNext() {
    Combo.showPopup();
    QTest::keyClick(Combo.view(), Qt::Key_Down);
    QTest::keyClick(Combo.view(), Qt::Key_Return);
    QApplication::processEvents();
  }
};

TEST(AdvComboBox, PickingAnItemCommitsAtOnceOrAfterTheDelay) {
  {
    TDigitCombo t(-1);
    t.PickNext();
    EXPECT_EQ(t.Inputs, Texts{"20"});
  }
  {
    TDigitCombo t(500);
    t.PickNext();
    // Nothing may be reported yet: the pick has only started the 500 ms delay.
    EXPECT_TRUE(t.Inputs.empty());
    QTest::qWait(700);
    EXPECT_EQ(t.Inputs, Texts{"20"});
  }
}

TEST(AdvComboBox, AnInvalidChangeCancelsThePendingCommit) {
  TDigitCombo t(500);
  t.Combo.lineEdit()->clear();
  QTest::keyClicks(t.Combo.lineEdit(), "12");
  QTest::qWait(700);
  // One entry for two keystrokes: the second key restarts the delay, so 1 is never reported by
  // itself.
  ASSERT_EQ(t.Inputs, Texts{"12"});
  QTest::keyClicks(t.Combo.lineEdit(), "3");
  // The 3 left a commit of 123 pending. The x makes the text invalid, and that must drop the
  // commit instead of letting 123 through late.
  QTest::keyClicks(t.Combo.lineEdit(), "x");
  QTest::qWait(700);
  EXPECT_EQ(t.Inputs, Texts{"12"});
  // On Return the invalid text gives way to the last committed one, which is selected whole and
  // reported once more.
  QTest::keyClick(&t.Combo, Qt::Key_Return);
  EXPECT_EQ(t.Combo.Text(), "12");
  EXPECT_EQ(t.Combo.lineEdit()->selectedText(), "12");
  EXPECT_EQ(t.Inputs, (Texts{"12", "12"}));
}

TEST(AdvComboBox, ResizingAndFontChangesKeepTextAndSelection) {
  TDigitCombo t(-1);
  t.Combo.AssignText("123");
  t.Combo.lineEdit()->setSelection(1, 1);
  t.Combo.resize(t.Combo.width() + 40, t.Combo.height());
  QFont font = t.Combo.font();
  font.setPointSize(font.pointSize() + 4);
  t.Combo.setFont(font);
  QApplication::processEvents();
  EXPECT_EQ(t.Combo.Text(), "123");
  // One character from position 1 of 123 is the 2, so both the start and the length of the
  // selection must survive.
  EXPECT_EQ(t.Combo.lineEdit()->selectedText(), "2");
}

TEST(AdvComboBox, RightClickOnTheEditPartOpensTheSharedMenuForTheCombo) {
  TDigitCombo t(-1);
  QLineEdit& other = t.Window.Add(new QLineEdit);
  // The focus starts elsewhere, so the later check proves that the right-click moved it to the
  // combo box.
  other.setFocus();
  t.Combo.AssignText("123");
  TAdvPopupMenuHandler& handler = EditPopupMenuHandler();
  // Right-clicks the edit part and picks the menu's item Index.
  const auto pick = [&](int index) {
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(2, 2), t.Combo.lineEdit()->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(t.Combo.lineEdit(), &request);
    handler.Menu().hide();
    // Triggers the action directly, with the menu already hidden, so no screen position of a menu
    // item is needed.
    handler.Menu().actions()[index]->trigger();
  };
  // Positions in actions(), which counts separators too. They have to follow any change to the
  // shared menu.
  enum { kUndo = 0, kCut = 2, kCopy = 3, kPaste = 4, kDelete = 5, kSelectAll = 7 };
  pick(kSelectAll);
  EXPECT_TRUE(t.Combo.hasFocus());
  EXPECT_EQ(handler.PopupComponent(), &t.Combo);
  EXPECT_EQ(t.Combo.lineEdit()->selectedText(), "123");
  pick(kCopy);
  pick(kDelete);
  EXPECT_EQ(t.Combo.Text(), "");
  pick(kPaste);
  pick(kPaste);
  EXPECT_EQ(t.Combo.Text(), "123123");
  pick(kUndo);
  // Only a change is required, as how much of the two pastes one undo takes back is left open.
  EXPECT_NE(t.Combo.Text(), "123123");
  t.Combo.SelectAll();
  pick(kCut);
  EXPECT_EQ(t.Combo.Text(), "");
}

TEST(AdvComboBox, OwnerDrawingKeepsTheChosenItem) {
  TDigitCombo t(-1);
  t.Combo.setCurrentIndex(2);
  int painted = 0;
  t.Combo.OnDrawItem = [&](TAdvComboBox&, int, QPainter&, const QStyleOptionViewItem&) { ++painted; };
  t.Combo.SetItemHeight(30);
  t.Combo.SetDropDownOwnerDraw(true);
  EXPECT_EQ(t.Combo.currentIndex(), 2);
  t.Combo.showPopup();
  // Gives the open list time to paint, since the counter grows only when items are drawn.
  QTest::qWait(50);
  EXPECT_GT(painted, 0);
  EXPECT_EQ(t.Combo.view()->sizeHintForRow(0), 30);
  t.Combo.hidePopup();
  t.Combo.SetDropDownOwnerDraw(false);
  EXPECT_EQ(t.Combo.currentIndex(), 2);
}

TEST(AdvComboBox, ListEventsSeeTheListClosedAndThePickedText) {
  TDigitCombo t(-1);
  // Starts as true, so the false expected below also proves that the event fired.
  bool listOpenAtDroppingDown = true;
  Texts closedWith;
  t.Combo.OnDroppingDown = [&](TAdvComboBox& combo) { listOpenAtDroppingDown = combo.view()->isVisible(); };
  t.Combo.OnClose = [&](TAdvComboBox& combo) { closedWith.push_back(combo.Text()); };
  // Five pixels from the right edge is on the drop-down button, not in the edit part.
  QTest::mouseClick(&t.Combo, Qt::LeftButton, {}, QPoint(t.Combo.width() - 5, t.Combo.height() / 2));
  EXPECT_FALSE(listOpenAtDroppingDown);
  EXPECT_TRUE(t.Combo.view()->isVisible());
  QTest::keyClick(t.Combo.view(), Qt::Key_Down);
  QTest::keyClick(t.Combo.view(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(closedWith, Texts{"20"});

  // A typed text that is no item stays when the list closes without a choice.
  t.Combo.lineEdit()->setText("77");
  t.Combo.showPopup();
  t.Combo.hidePopup();
  QApplication::processEvents();
  EXPECT_EQ(closedWith, (Texts{"20", "77"}));
  EXPECT_EQ(t.Combo.Text(), "77");
}

TEST(AdvComboBox, DisabledShowsTheButtonFace) {
  TAdvComboBox combo;
  EXPECT_EQ(combo.palette().color(QPalette::Base), SystemColor(TSystemColor::clWindow));
  combo.setEnabled(false);
  EXPECT_EQ(combo.palette().color(QPalette::Base), SystemColor(TSystemColor::clBtnFace));
}

}  // namespace
}  // namespace zt
