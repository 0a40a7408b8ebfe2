/*
 * Drives a list box with gutter buttons, in-place renaming and row dragging through synthetic
 * mouse, key and drag events, then checks its state, its callbacks and its painted pixels. Drags
 * never enter a real drag loop: the test list records them and keeps their data, and the helpers
 * then send enter, move and drop events carrying that data. A test therefore presses, moves past
 * the drag distance and only then sends drag events. Timer-driven behaviour is tested by waiting
 * with the event loop running, and the paint tests fix palette and drawing style first.
 */
#include "controls/widgets/EditListBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>
#include <map>
#include <vector>

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/AdvImageList.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/DrawingRoutines.h"

namespace zt {
namespace {

// A list whose drags are recorded instead of run, with its buttons' states kept in a map (off unless set).
class TTestList : public TEditListBox {
 public:
  explicit TTestList(int rows = 10) {
    // Without frame and scroll bars the viewport fills the whole widget, so coordinates start at 0
    // and ten rows of 24 pixels exactly fill the height of 240. The pixel positions in the tests
    // rely on this.
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int i = 0; i < rows; ++i) addItem(QString("row %1").arg(i));
    SetGutter(45);
    SetButtonCount(2);
    resize(200, 240);
    setCurrentRow(0);
    show();
    OnButtonGet = [this](TEditListBox&, int item, int button, int&, bool& enabled) {
      enabled = On[{item, button}];
    };
    OnButtonSet = [this](TEditListBox&, int item, int button, bool enabled) {
      // Only the row and the new state are logged, not the button number, so tests that compare
      // the log work with button 0.
      Calls.push_back("set " + std::to_string(item) + (enabled ? " on" : " off"));
      On[{item, button}] = enabled;
    };
    OnButtonBeginUpdate = [this](TEditListBox&) { Calls.push_back("begin"); };
    OnButtonEndUpdate = [this](TEditListBox&) { Calls.push_back("end"); };
  }

  // The recorded drags: whether each began on a gutter button.
  std::vector<bool> Drags;
  // Owns the data of the latest drag. The helpers' events carry only a raw pointer to it, so it
  // must live until the last of them is sent.
  std::unique_ptr<QMimeData> DragData;
  std::map<std::pair<int, int>, bool> On;
  std::vector<std::string> Calls;

  // Looks at button 0 only. Reading a row that was never set adds an "off" entry to the map, which
  // is why this is not const.
  bool IsOn(int item) { return On[std::make_pair(item, 0)]; }

  using TEditListBox::GetDropPosition;
  using TEditListBox::RolloverButton;
  using TEditListBox::RolloverItem;

 protected:
  // Returns at once instead of waiting for a drop, so the test goes on right after the move that
  // started the drag and plays the rest of it by hand.
  void ExecuteDrag(std::unique_ptr<QMimeData> data, bool buttonDrag) override {
    Drags.push_back(buttonDrag);
    DragData = std::move(data);
  }
};

// Sends only the press. Tests use this to look at the state between press and release, or to go on
// with a held move.
void Press(TEditListBox& list, QPoint at, Qt::KeyboardModifiers modifiers = {}) {
  QMouseEvent press(QEvent::MouseButtonPress, at, list.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    modifiers);
  QApplication::sendEvent(list.viewport(), &press);
}

void MoveHeld(TEditListBox& list, QPoint at) {
  // A move event has no button of its own, so the first argument is NoButton; the held left button
  // is in the second, and that is what makes the move a possible drag.
  QMouseEvent move(QEvent::MouseMove, at, list.viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(list.viewport(), &move);
}

// Qt hands drag moves and drops only to a widget that took the drag's enter event.
void DragEnter(TTestList& list, QPoint at) {
  // Needs a recorded drag: before the first one the data pointer is null.
  QDragEnterEvent enter(at, Qt::MoveAction, list.DragData.get(), Qt::LeftButton, {});
  QApplication::sendEvent(list.viewport(), &enter);
}

void DragMove(TTestList& list, QPoint at) {
  QDragMoveEvent move(at, Qt::MoveAction, list.DragData.get(), Qt::LeftButton, {});
  QApplication::sendEvent(list.viewport(), &move);
}

void Drop(TTestList& list, QPoint at) {
  QDropEvent drop(at, Qt::MoveAction, list.DragData.get(), Qt::LeftButton, {});
  QApplication::sendEvent(list.viewport(), &drop);
}

// The default x of 100 lies right of the 45-pixel gutter, so the point hits the row's text area.
// The default y of 12 is the first pixel of the lower half: row 5 gives (100, 132).
QPoint RowPoint(int row, int x = 100, int y = 12) { return {x, row * 24 + y}; }

TEST(EditListBox, ButtonGeometryAndDropParts) {
  TTestList list;
  // Buttons are 18 pixels square, start 3 pixels inside the row and follow each other every 20
  // pixels: x = 3 + 20 = 23 and y = 2 * 24 + 3 = 51.
  EXPECT_EQ(list.ButtonRect(1, 2), QRect(23, 51, 18, 18));
  // The edges of both buttons and the gaps around them: 3 to 20 belongs to button 0, 23 to 40 to
  // button 1, and the pixels between and beside them to none.
  const std::pair<int, int> xs[] = {{2, -1}, {3, 0}, {20, 0}, {21, -1}, {22, -1}, {23, 1}, {40, 1}, {41, -1}, {60, -1}};
  for (auto [x, button] : xs) EXPECT_EQ(list.ButtonAt({x, 10}, 0), button) << "x " << x;
  const std::pair<int, int> ys[] = {{2, -1}, {3, 0}, {20, 0}, {21, -1}};
  for (auto [y, button] : ys) EXPECT_EQ(list.ButtonAt({10, y}, 0), button) << "y " << y;

  // A row of 24 pixels has four parts of 6 pixels each. Row 3 starts at y 72, so y 77 is still the
  // top part and y 78 the upper centre.
  for (int y = 0; y < 24; ++y) {
    TEditListPart part = TEditListPart::lpAuto;
    EXPECT_EQ(list.GetDropPosition({100, 72 + y}, part), 3);
    const TEditListPart expected = y < 6    ? TEditListPart::lpTop
                                   : y < 12 ? TEditListPart::lpCenterTop
                                   : y < 18 ? TEditListPart::lpCenterBottom
                                            : TEditListPart::lpBottom;
    EXPECT_EQ(part, expected) << "y " << y;
  }
  EXPECT_TRUE(IsCenterPart(TEditListPart::lpCenterBottom));
  EXPECT_EQ(ToEdgePart(TEditListPart::lpCenterTop), TEditListPart::lpTop);
  EXPECT_EQ(ToEdgePart(TEditListPart::lpCenterBottom), TEditListPart::lpBottom);

  list.SetGutter(24);
  // Row height and gutter scale together: 24 * 144 / 96 = 36.
  list.ChangeScale(144, 96);
  EXPECT_EQ(list.ItemHeight(), 36);
  EXPECT_EQ(list.Gutter(), 36);
}

TEST(EditListBox, ButtonClicksToggleAndShiftClickSwitchesAGroup) {
  TTestList list(4);
  list.On[{1, 0}] = true;
  list.setCurrentRow(3);
  Press(list, list.ButtonRect(0, 0).center());
  EXPECT_EQ(list.Calls, std::vector<std::string>{"set 0 on"});
  EXPECT_EQ(list.currentRow(), 3);  // a press on a button leaves the selection
  // Switches row 0 off again, so that row 1 is the only one on when the shift-click comes.
  list.On[{0, 0}] = false;

  list.Calls.clear();
  // Shift-clicking the one button that is on switches the whole column on, inside a single
  // begin/end pair.
  Press(list, list.ButtonRect(0, 1).center(), Qt::ShiftModifier);
  EXPECT_EQ(list.Calls, (std::vector<std::string>{"begin", "set 0 on", "set 1 on", "set 2 on", "set 3 on", "end"}));
  list.Calls.clear();
  // Now all four are on, so the same kind of click leaves only the pressed row on. Rows are still
  // set in order from the top.
  Press(list, list.ButtonRect(0, 2).center(), Qt::ShiftModifier);
  EXPECT_EQ(list.Calls,
            (std::vector<std::string>{"begin", "set 0 off", "set 1 off", "set 2 on", "set 3 off", "end"}));

  list.Calls.clear();
  // A click handler that reports the click as handled stops the toggle, so the set callback never
  // runs.
  list.OnButtonClick = [](TEditListBox&, int, int, TShiftState, bool& handled) { handled = true; };
  Press(list, list.ButtonRect(1, 2).center());
  EXPECT_TRUE(list.Calls.empty());
}

TEST(EditListBox, DraggingAlongTheGutterSwitchesARun) {
  TTestList list;
  const QPoint start = list.ButtonRect(0, 2).center();
  Press(list, start);
  EXPECT_TRUE(list.IsOn(2));
  // Ten pixels from the press is not yet a drag, eleven is.
  MoveHeld(list, start + QPoint(0, 10));
  EXPECT_TRUE(list.Drags.empty());
  MoveHeld(list, start + QPoint(0, 11));
  ASSERT_EQ(list.Drags, std::vector<bool>{true});
  // Drops the entry of the press itself, so that the first entry checked below belongs to the
  // drag.
  list.Calls.clear();
  DragEnter(list, start);
  // Each button row passed takes the state that the press gave to row 2, here on. Rows outside the
  // run keep theirs.
  for (int row = 3; row <= 6; ++row) DragMove(list, RowPoint(row, 10));
  for (int row = 0; row < 10; ++row) EXPECT_EQ(list.IsOn(row), row >= 2 && row <= 6) << row;
  EXPECT_EQ(list.Calls.front(), "begin");
  // A drag that began on a button marks no drop target, and its drop reaches neither of the
  // handlers below.
  EXPECT_EQ(list.DropTarget(), -1);
  int drops = 0;
  list.OnDragDrop = [&](const TDragSource&, QPoint) { ++drops; };
  list.OnAdvancedDrag = [&](TEditListBox&, const TDragSource&, int, TEditListPart&, bool, bool&) { ++drops; };
  Drop(list, RowPoint(6, 10));
  EXPECT_EQ(drops, 0);
}

TEST(EditListBox, RowDragsMarkTheirDropTarget) {
  TTestList list;
  const QPoint start = RowPoint(5);
  Press(list, start);
  MoveHeld(list, start + QPoint(10, 0));
  EXPECT_TRUE(list.Drags.empty());
  MoveHeld(list, start + QPoint(11, 0));
  ASSERT_EQ(list.Drags, std::vector<bool>{false});
  EXPECT_EQ(list.DragItem(), 5);

  bool accept = true;
  // The source object is the list's own drag object, which a handler can recognise by its type;
  // the flag decides whether a target is marked.
  list.OnDragOver = [&](const TDragSource& source, QPoint, TDragState, bool& accepted) {
    EXPECT_NE(dynamic_cast<TEditListDragObject*>(source.Object), nullptr);
    accepted = accept;
  };
  DragEnter(list, start);
  // Without an advanced handler the mark follows the direction from the dragged row 5, not the
  // cursor's place within the row: above it the target's top edge is marked, below it the bottom
  // edge.
  DragMove(list, RowPoint(2));
  EXPECT_EQ(list.DropTarget(), 2);
  EXPECT_EQ(list.DropPart(), TEditListPart::lpTop);
  DragMove(list, RowPoint(7));
  EXPECT_EQ(list.DropTarget(), 7);
  EXPECT_EQ(list.DropPart(), TEditListPart::lpBottom);
  // Ten rows end at y 240, so the taller list has empty space below them. A point there gives
  // target 10, one past the last row.
  list.resize(200, 300);
  DragMove(list, {100, 260});
  EXPECT_EQ(list.DropTarget(), 10);
  accept = false;
  // A refused move also clears the mark left by the move before it.
  DragMove(list, RowPoint(3));
  EXPECT_EQ(list.DropTarget(), -1);
  accept = true;
  // The enter event alone is enough to set a target, with no move after it, and leaving clears it.
  DragEnter(list, RowPoint(3));
  EXPECT_EQ(list.DropTarget(), 3);
  QDragLeaveEvent leave;
  QApplication::sendEvent(list.viewport(), &leave);
  EXPECT_EQ(list.DropTarget(), -1);

  struct TCall {
    int Item;
    TEditListPart Part;
    bool Dropped;
  };
  std::vector<TCall> calls;
  list.OnAdvancedDrag = [&](TEditListBox&, const TDragSource&, int item, TEditListPart& part, bool dropped,
                            bool& accepted) {
    // Records the part before changing it, so the list of calls holds what the list box proposed,
    // while DropPart shows what the handler made of it.
    calls.push_back({item, part, dropped});
    if (item == 4) part = TEditListPart::lpCenterTop;
    accepted = true;
  };
  // y 20 lies in the last quarter of row 3, so the proposed part is the bottom; y 1 in row 4 gives
  // the top.
  DragEnter(list, RowPoint(3, 100, 20));
  DragMove(list, RowPoint(4, 100, 1));
  EXPECT_EQ(list.DropTarget(), 4);
  EXPECT_EQ(list.DropPart(), TEditListPart::lpCenterTop);
  DragMove(list, {100, 290});  // no row and not above the first: the target is after the last row
  Drop(list, RowPoint(1, 100, 14));
  // One call each for the enter, the two moves and the drop. The drop is the only call with the
  // dropped flag set.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].Part, TEditListPart::lpBottom);
  EXPECT_EQ(calls[1].Part, TEditListPart::lpTop);
  EXPECT_EQ(calls[2].Item, -1);
  EXPECT_EQ(calls[2].Part, TEditListPart::lpBottom);
  EXPECT_FALSE(calls[0].Dropped || calls[1].Dropped || calls[2].Dropped);
  EXPECT_TRUE(calls[3].Dropped);
  EXPECT_EQ(calls[3].Item, 1);
  EXPECT_EQ(calls[3].Part, TEditListPart::lpCenterBottom);
  EXPECT_EQ(list.DropTarget(), -1);
}

TEST(EditListBox, APressOnASelectedRowKeepsAMultipleSelectionUntilRelease) {
  TTestList list;
  list.SetMultiSelect(true);
  list.setCurrentRow(1);
  list.SetSelected(2, true);
  list.SetSelected(3, true);
  int clicks = 0;
  list.OnClick = [&](TEditListBox&) { ++clicks; };
  // The press alone must leave all three rows selected. Only the release reduces the selection to
  // the pressed row, and the whole click is reported once.
  Press(list, RowPoint(2));
  EXPECT_TRUE(list.Selected(1) && list.Selected(2) && list.Selected(3));
  QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, RowPoint(2));
  EXPECT_FALSE(list.Selected(1) || list.Selected(3));
  EXPECT_TRUE(list.Selected(2));
  EXPECT_EQ(list.ItemIndex(), 2);
  EXPECT_EQ(clicks, 1);
}

void Activate(QWidget& widget) {
  widget.show();
  QApplication::setActiveWindow(&widget);
  // A failed ASSERT here leaves only this helper, not the calling test. Keyboard focus depends on
  // the window being active, so the tests that type or check focus call this first.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
}

// Searches the list's children and gives null if there is no such field. The rename test keeps one
// result through many edits, so it also relies on the field being reused.
TAdvEdit* FieldOf(TEditListBox& list) { return list.findChild<TAdvEdit*>(); }

TEST(EditListBox, F2RenamesInPlace) {
  TTestList list;
  list.SetMargin(10);
  list.setCurrentRow(3);
  // A height of 120 shows five rows, which leaves room to scroll to top index 1. Row 3 then lies
  // at (3 - 1) * 24 = 48.
  list.resize(200, 120);
  Activate(list);
  list.SetTopIndex(1);
  ASSERT_EQ(list.TopIndex(), 1);
  std::vector<std::string> edited;
  // The handler may change the text before it is stored: typing "a" stores "a!".
  list.OnEdited = [&](TEditListBox&, QString& s) {
    edited.push_back(s.toStdString());
    s += "!";
  };
  QTest::keyClick(&list, Qt::Key_F2);
  ASSERT_TRUE(list.Editing());
  TAdvEdit* field = FieldOf(list);
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(field->selectedText(), "row 3");
  // The field starts 4 pixels right of the margin and the gutter.
  EXPECT_EQ(field->x(), 10 + 45 + 4);
  EXPECT_LE(std::abs(field->geometry().center().y() - 60), 1);  // row 3 lies at y 48 to 71

  // Esc closes without applying; Enter and Tab apply through OnEdited, an emptied text applies nothing.
  QTest::keyClicks(field, "x");
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_FALSE(list.Editing());
  EXPECT_EQ(list.item(3)->text(), "row 3");
  EXPECT_TRUE(list.hasFocus());
  // Each edit opens with the whole text selected, so typing replaces the "a!" of the round before
  // and the handler gets a plain "a" every time.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab}) {
    QTest::keyClick(&list, Qt::Key_F2);
    QTest::keyClicks(field, "a");
    QTest::keyClick(field, key);
    EXPECT_FALSE(list.Editing());
    EXPECT_EQ(list.item(3)->text(), "a!");
    EXPECT_EQ(list.ItemIndex(), 3);
  }
  EXPECT_EQ(edited, (std::vector<std::string>{"a", "a", "a"}));
  QTest::keyClick(&list, Qt::Key_F2);
  field->clear();
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(list.item(3)->text(), "a!");
  EXPECT_EQ(edited.size(), 3u);

  // The handler can refuse the edit or replace the text that the field starts with. The refusal is
  // decided on the row's own text, before the line below overwrites it.
  list.OnEditing = [](TEditListBox&, QString& s, bool& allow) {
    allow = s != "no";
    s = "changed";
  };
  QTest::keyClick(&list, Qt::Key_F2);
  EXPECT_EQ(field->text(), "changed");
  field->clear();
  // The field's width follows its text between two limits: 48 pixels when empty, and at most up to
  // 2 pixels before the list's right edge, here 200 - 59 - 2 = 139.
  EXPECT_EQ(field->width(), 48);
  field->setText(QString(80, 'w'));
  EXPECT_EQ(field->width(), 200 - field->x() - 2);
  list.CancelEdit();
  // The row text itself must be "no" for the handler to refuse, so it is set directly after the
  // edit was cancelled.
  list.item(3)->setText("no");
  list.BeginEdit();
  EXPECT_FALSE(list.Editing());
}

TEST(EditListBox, EditsEndOnAPressOrWhenTheFocusLeaves) {
  QWidget window;
  // Both children are created with new because the window deletes them when it is destroyed.
  auto* list = new TTestList;
  list->setParent(&window);
  auto* other = new QLineEdit(&window);
  other->move(0, 250);
  window.resize(200, 300);
  list->setCurrentRow(2);
  Activate(window);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_F2);
  QTest::keyClicks(FieldOf(*list), "b");
  // The press ends the edit and applies its text, but does nothing more: row 5 is not selected,
  // and the held move after it starts no drag although it goes far enough.
  Press(*list, RowPoint(5));
  EXPECT_FALSE(list->Editing());
  EXPECT_EQ(list->item(2)->text(), "b");
  EXPECT_EQ(list->ItemIndex(), 2);
  MoveHeld(*list, RowPoint(5) + QPoint(30, 0));
  EXPECT_TRUE(list->Drags.empty());
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, RowPoint(5));

  QTest::keyClick(list, Qt::Key_F2);
  QTest::keyClicks(FieldOf(*list), "c");
  // Losing the focus to another widget applies the text too, it does not cancel.
  other->setFocus();
  EXPECT_FALSE(list->Editing());
  EXPECT_EQ(list->item(2)->text(), "c");
}

TEST(EditListBox, AClickOnTheSelectedRowRenamesAfterTheDoubleClickTime) {
  TTestList list;
  list.setCurrentRow(4);
  Activate(list);
  int doubleClicks = 0;
  list.OnDblClick = [&](TEditListBox&) { ++doubleClicks; };
  // A click on the selected row may still turn into a double click, so the rename has to wait
  // until that can no longer happen.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowPoint(4));
  EXPECT_FALSE(list.Editing());
  EXPECT_TRUE(QTest::qWaitFor([&] { return list.Editing(); }, 2000));
  list.CancelEdit();

  // The second click arrives within the double-click time and takes the pending rename back.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowPoint(4));
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, RowPoint(4));
  EXPECT_EQ(doubleClicks, 1);
  // Waits 200 ms beyond the interval, so that a rename still pending would have started by now.
  QTest::qWait(QApplication::styleHints()->mouseDoubleClickInterval() + 200);
  EXPECT_FALSE(list.Editing());

  // A click on another row only selects it.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowPoint(6));
  QTest::qWait(QApplication::styleHints()->mouseDoubleClickInterval() + 200);
  EXPECT_FALSE(list.Editing());
  EXPECT_EQ(list.ItemIndex(), 6);
}

TEST(EditListBox, ADestroyedListTakesItsPendingTimerAlong) {
  auto list = std::make_unique<TTestList>();
  list->setCurrentRow(4);
  Activate(*list);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowPoint(4));
  // Destroyed while the rename is still pending. The wait after it lets the timer's moment pass,
  // which must not reach the deleted list.
  list.reset();
  QTest::qWait(QApplication::styleHints()->mouseDoubleClickInterval() + 200);

  // A second list shows that the delayed rename still works after the first one went away.
  TTestList next;
  next.setCurrentRow(1);
  Activate(next);
  QTest::mouseClick(next.viewport(), Qt::LeftButton, {}, RowPoint(1));
  EXPECT_TRUE(QTest::qWaitFor([&] { return next.Editing(); }, 2000));
}

TEST(EditListBox, DragsNearTheEdgesScrollOneRowPerTick) {
  TTestList list(20);
  // Five of the twenty rows fit, so there is something to scroll.
  list.resize(200, 120);
  Activate(list);
  int scrolls = 0;
  list.OnScroll = [&](TEditListBox&) { ++scrolls; };
  Press(list, RowPoint(1));
  MoveHeld(list, RowPoint(1) + QPoint(20, 0));
  ASSERT_EQ(list.Drags.size(), 1u);
  DragEnter(list, {100, 2});  // at the top with TopIndex 0 nothing starts
  QTest::qWait(300);
  EXPECT_EQ(list.TopIndex(), 0);

  const QPoint nearBottom(100, 117);
  // The real cursor has to be moved as well as the drag event sent, since each timer tick looks at
  // the cursor's position to decide whether to go on.
  QCursor::setPos(list.viewport()->mapToGlobal(nearBottom));
  DragMove(list, nearBottom);
  EXPECT_TRUE(QTest::qWaitFor([&] { return list.TopIndex() == 1; }, 1000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return list.TopIndex() == 2; }, 1000));
  // Moving only the cursor, without a drag event, is enough to stop the scrolling.
  QCursor::setPos(list.viewport()->mapToGlobal(QPoint(100, 60)));
  const int top = list.TopIndex();
  QTest::qWait(600);
  EXPECT_EQ(list.TopIndex(), top);
  // The list started at top index 0, so one scroll report per row makes the count equal to the top
  // index.
  EXPECT_EQ(scrolls, top);
  // The timer is free again: the next drag held near the bottom scrolls at once.
  QCursor::setPos(list.viewport()->mapToGlobal(nearBottom));
  DragMove(list, nearBottom);
  EXPECT_TRUE(QTest::qWaitFor([&] { return list.TopIndex() == top + 1; }, 1000));
  QCursor::setPos(list.viewport()->mapToGlobal(QPoint(100, 60)));
  list.resize(200, 240);  // a list destroyed while scrolling takes its timer along
}

TEST(EditListBox, RightClickSelectsTheRowBeforeTheMenuShows) {
  TTestList list;
  list.SetMultiSelect(true);
  list.setCurrentRow(1);
  QMenu menu;
  menu.addAction("entry");
  list.SetPopupMenu(&menu);
  Activate(list);
  int clicks = 0;
  int selectedWhenShown = -1;
  list.OnClick = [&](TEditListBox&) { ++clicks; };
  // Reads the selected row at the moment the menu is about to show, which proves the order and not
  // just the final state.
  QObject::connect(&menu, &QMenu::aboutToShow, [&] { selectedWhenShown = list.ItemIndex(); });
  QTest::mouseClick(list.viewport(), Qt::RightButton, {}, RowPoint(4));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(selectedWhenShown, 4);
  EXPECT_FALSE(list.Selected(1));
  EXPECT_TRUE(menu.isVisible());
  // The click returns while the menu is still open, so the menu is closed before the next click is
  // sent.
  menu.hide();
  // The row is already selected, so this right click reports no further click.
  QTest::mouseClick(list.viewport(), Qt::RightButton, {}, RowPoint(4));
  EXPECT_EQ(clicks, 1);
  menu.hide();
}

TEST(EditListBox, HoveringAButtonHoldsTheRolloverTimerUntilTheCursorLeaves) {
  TTestList list;
  Activate(list);
  int taken = 0;
  // The first value, an address, names the timer's holder and is used again to stop it; the
  // function runs when another holder takes the timer over.
  StartRolloverTimer({&taken, [&] { ++taken; }});
  const QPoint over = list.ButtonRect(1, 2).center();
  QCursor::setPos(list.viewport()->mapToGlobal(over));
  QTest::mouseMove(list.viewport(), over);
  EXPECT_EQ(taken, 1);  // the list took the shared timer over
  EXPECT_EQ(list.RolloverItem(), 2);
  EXPECT_EQ(list.RolloverButton(), 1);
  // Moves only the cursor and sends no event, so the list can notice the change solely through its
  // timer.
  QCursor::setPos(list.viewport()->mapToGlobal(QPoint(150, 10)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return list.RolloverItem() == -1; }, 1000));
  EXPECT_EQ(list.RolloverButton(), -1);
  // Released: a handler starting now finds no check of the list's to run.
  QCursor::setPos(list.viewport()->mapToGlobal(over));
  StartRolloverTimer({&taken, [] {}});
  EXPECT_EQ(list.RolloverItem(), -1);
  StopRolloverTimer(&taken);

  list.SetButtonBevels(false);
  // Without button bevels there is no rollover, so hovering marks nothing.
  QTest::mouseMove(list.viewport(), over);
  EXPECT_EQ(list.RolloverItem(), -1);
}

// ---- Painting ----

const QColor kFace(192, 192, 192), kLight(255, 255, 255), kDark(128, 128, 128), kText(0, 0, 0);
const QColor kHighlight(0, 0, 255);

// Gives each paint test known colours and classic drawing, and restores both afterwards. TearDown
// also runs when an assertion ends a test early.
class EditListBoxPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    FSaved = QApplication::palette();
    QPalette colors = FSaved;
    colors.setColor(QPalette::Button, kFace);
    colors.setColor(QPalette::Light, kLight);
    colors.setColor(QPalette::Dark, kDark);
    colors.setColor(QPalette::Base, Qt::white);
    colors.setColor(QPalette::Text, kText);
    colors.setColor(QPalette::Highlight, kHighlight);
    colors.setColor(QPalette::HighlightedText, Qt::white);
    QApplication::setPalette(colors);
    SetVisualStylesActive(false);
  }
  void TearDown() override {
    SetVisualStylesActive(true);
    QApplication::setPalette(FSaved);
  }
  static QImage Grab(QWidget& list) { return list.grab().toImage(); }
  static QColor At(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

 private:
  QPalette FSaved;
};

TEST_F(EditListBoxPaint, GutterMarginAndSelectedRows) {
  TTestList list;
  list.SetGutter(25);
  list.SetButtonCount(1);
  QImage image = Grab(list);
  // With a gutter of 25 its last two columns are the bevel, light at 23 and dark at 24, and the
  // rows begin at 25. Without the bevel those columns have the face colour.
  EXPECT_EQ(At(image, 0, 100), kFace);
  EXPECT_EQ(At(image, 22, 100), kFace);
  EXPECT_EQ(At(image, 23, 100), kLight);
  EXPECT_EQ(At(image, 24, 100), kDark);
  EXPECT_EQ(At(image, 25, 100), QColor(Qt::white));
  list.SetGutterBevel(false);
  EXPECT_EQ(At(Grab(list), 23, 100), kFace);

  int marginCalls = 0;
  QRect marginRect;
  list.OnDrawMargin = [&](TEditListBox&, int item, const QRect& r, TOwnerDrawState) {
    if (item == 1) marginRect = r;
    ++marginCalls;
  };
  QRect textRect;
  list.OnDrawText = [&](TEditListBox&, int item, const QRect& r, TOwnerDrawState, bool&) {
    if (item == 1) textRect = r;
  };
  Grab(list);
  // A margin of 0 means that the margin handler is not called at all.
  EXPECT_EQ(marginCalls, 0);
  list.SetMargin(10);
  Grab(list);
  EXPECT_GT(marginCalls, 0);
  EXPECT_EQ(marginRect, QRect(QPoint(25, 24), QPoint(34, 47)));  // (Gutter, top) to (Gutter + 10, bottom)
  EXPECT_EQ(textRect.left(), 35);

  list.OnDrawText = nullptr;
  list.SetMultiSelect(true);
  list.setCurrentRow(2);
  list.SetSelected(1, true);
  image = Grab(list);
  // Row 1 is selected but not current, so it gets a paler highlight: 200 parts of blue and 55 of
  // white out of 255 give 55 for red and green. The current row 2 has the full colour.
  EXPECT_EQ(At(image, 190, RowPoint(1).y()), QColor(55, 55, 255));
  EXPECT_EQ(At(image, 190, RowPoint(2).y()), kHighlight);
}

TEST_F(EditListBoxPaint, DropMarksLieBetweenRowsOrFrameTheIndentedRow) {
  TTestList list;
  list.clearSelection();
  list.SetDropPart(TEditListPart::lpTop);
  struct TCase {
    int Target;
    int Y;
  };
  // The mark is two pixels high and lies just above its target row: target 3 starts at y 72, so
  // rows 70 and 71 are black. Target 0 has nothing above it and uses y 0 and 1. Target 10, past
  // the last row, ends at the list's bottom.
  for (const TCase& c : {TCase{0, 0}, TCase{3, 70}, TCase{10, 238}}) {
    list.SetDropTarget(c.Target);
    const QImage image = Grab(list);
    EXPECT_EQ(At(image, 100, c.Y), QColor(Qt::black)) << c.Target;
    EXPECT_EQ(At(image, 100, c.Y + 1), QColor(Qt::black)) << c.Target;
    EXPECT_NE(At(image, 100, c.Y == 0 ? 2 : c.Y - 1), QColor(Qt::black)) << c.Target;
  }
  list.OnGetItemMargin = [](TEditListBox&, int item, int& margin) { margin = item == 4 ? 16 : 0; };
  list.SetDropTarget(4);
  list.SetDropPart(TEditListPart::lpCenterTop);
  const QImage image = Grab(list);
  const int top = 4 * 24;
  int black = 0;
  // The frame starts at gutter plus item margin, 45 + 16 = 61. Counting black pixels in its two
  // columns keeps the check independent of the frame's dot pattern.
  for (int x = 61; x < 63; ++x)
    for (int y = top; y < top + 24; ++y) black += At(image, x, y) == QColor(Qt::black);
  EXPECT_GT(black, 0);
  for (int x = 45; x < 61; ++x) EXPECT_EQ(At(image, x, top), QColor(Qt::white)) << x;
}

TEST_F(EditListBoxPaint, ButtonStatesAndSeparators) {
  TAdvImageList images(16, 16);
  images.Add(QImage(":/zentrovarium/tests/RedSquareIcon.png"));
  TTestList list(3);
  list.clearSelection();
  list.SetImages(&images);
  list.SetButtonCount(1);
  list.SetGutter(25);
  // Each row takes its own number as button state, so three rows show three states. The image
  // index is the same for all, so a missing image can only come from the state.
  list.OnAdvancedButtonGet = [](TEditListBox&, int item, int, int& imageIndex, TEditListButtonState& state) {
    imageIndex = 0;
    state = static_cast<TEditListButtonState>(item);
  };
  const QImage image = Grab(list);
  auto hasRed = [&](int row) {
    for (int y = row * 24; y < row * 24 + 24; ++y)
      for (int x = 0; x < 25; ++x)
        if (At(image, x, y) == QColor(255, 0, 0)) return true;
    return false;
  };
  const QRect square = list.ButtonRect(0, 0);
  for (int row = 0; row < 3; ++row) {
    const QRect r = square.translated(0, row * 24);
    // Rows 0 and 1 have a sunken frame, dark at the top left and light at the bottom right. Only
    // row 0 shows the image, and row 2 shows neither.
    const bool framed = row != 2;
    EXPECT_EQ(At(image, r.left(), r.top()), framed ? kDark : kFace) << row;
    EXPECT_EQ(At(image, r.right(), r.bottom()), framed ? kLight : kFace) << row;
    EXPECT_EQ(hasRed(row), row == 0) << row;
  }

  list.SetItemSeparators(true);
  const QImage separated = Grab(list);
  // The separator is the last pixel line of row 0. It is dotted, so neighbouring pixels must
  // differ: dark and face in the gutter, text colour and white in the row. Which of the two comes
  // first is left open.
  const int line = 23;
  EXPECT_NE(At(separated, 4, line), At(separated, 5, line));
  for (int x = 4; x < 6; ++x) {
    const QColor c = At(separated, x, line);
    EXPECT_TRUE(c == kDark || c == kFace) << x;
  }
  EXPECT_NE(At(separated, 100, line), At(separated, 101, line));
  for (int x = 100; x < 102; ++x) {
    const QColor c = At(separated, x, line);
    EXPECT_TRUE(c == kText || c == QColor(Qt::white)) << x;
  }
}

}  // namespace
}  // namespace zt
