/*
 * Sends synthetic mouse, key and drag events to the list widgets, and checks both the handlers
 * that fire and the selection, check state or drop source that results. The handlers are lambdas
 * that count or record into locals of the test, which are compared afterwards. Mouse and drag
 * events go to the viewport, the child through which a Qt item view receives them.
 */
#include "controls/widgets/ListControls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QTest>

namespace zt::list_controls {
namespace {

// A failing ASSERT leaves only this helper; the calling test records the failure and carries on.
void Activate(QWidget& widget) {
  widget.show();
  QApplication::setActiveWindow(&widget);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
}

TEST(ListControls, RefusedClickKeepsTheSelectionWhileKeysStillMove) {
  TAdvListBox list;
  list.addItems({"zero", "one", "two"});
  list.setCurrentRow(0);
  int refused = 0;
  // Counting the refusals proves that the click reached the handler, so an unchanged row cannot be
  // a click that missed.
  list.OnMouseAllow = [&](TShiftState, int, int, bool& allowed) {
    allowed = false;
    ++refused;
  };
  Activate(list);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(2)).center());
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(list.currentRow(), 0);
  // Down goes from row 0 to row 1, so the refused click on row 2 left no trace in the keyboard
  // position either.
  QTest::keyClick(&list, Qt::Key_Down);
  EXPECT_EQ(list.currentRow(), 1);

  list.OnMouseAllow = nullptr;
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(2)).center());
  EXPECT_EQ(list.currentRow(), 2);
  EXPECT_EQ(list.palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
  list.setEnabled(false);
  EXPECT_EQ(list.palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
}

TEST(ListControls, RefusedCheckKeepsItsStateAndFiresNoMouseDown) {
  TAdvCheckListBox list;
  QListWidgetItem* item = list.AddItem("item");
  Activate(list);
  int mouseDowns = 0;
  list.OnMouseDown = [&](TMouseButton, TShiftState, int, int) { ++mouseDowns; };
  // The check indicator sits at the item's left.
  const QRect row = list.visualItemRect(item);
  // Half a row height in from the left assumes an indicator about as wide as the row is high.
  // Styles differ, so the ASSERT after the click ends the test if the point missed.
  const QPoint indicator(row.left() + row.height() / 2, row.center().y());
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, indicator);
  ASSERT_EQ(item->checkState(), Qt::Checked) << "the point is not on the check indicator";
  EXPECT_EQ(mouseDowns, 1);

  // The item stays Checked from the first click, and the count stays at 1 because a refused check
  // click doesn't reach OnMouseDown.
  list.OnClickingCheck = [](bool& allow) { allow = false; };
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, indicator);
  EXPECT_EQ(item->checkState(), Qt::Checked);
  EXPECT_EQ(mouseDowns, 1);
}

TEST(ListControls, TreeViewClickSelectsAndAMovedPressDragsThatNode) {
  TAdvTreeView tree;
  auto* first = new QTreeWidgetItem(&tree, {"first"});
  auto* second = new QTreeWidgetItem(&tree, {"second"});
  Activate(tree);
  int starts = 0;
  QTreeWidgetItem* dragged = nullptr;
  // DragNode has to be read inside the handler: it is null again once the drag is over, as the
  // last check shows.
  tree.OnStartDrag = [&](std::unique_ptr<TDragObject>&) {
    ++starts;
    dragged = tree.DragNode();
  };
  const QPoint onSecond = tree.visualItemRect(second).center();
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, onSecond);
  EXPECT_EQ(tree.currentItem(), second);
  EXPECT_EQ(starts, 0);

  const QPoint onFirst = tree.visualItemRect(first).center();
  QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, onFirst);
  const QPoint away = onFirst + QPoint(QApplication::startDragDistance() + 5, 0);
  // The first move with the button held arms the drag, the next one beyond the distance starts it.
  for (const QPoint at : {onFirst + QPoint(1, 0), away}) {
    // A move is not caused by a button, so the button argument is NoButton; the held left button
    // is given in the buttons state.
    QMouseEvent move(QEvent::MouseMove, at, tree.viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &move);
  }
  QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, away);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(dragged, first);
  EXPECT_FALSE(tree.CustomDragObject());
  EXPECT_EQ(tree.DragNode(), nullptr);
}

// Adds nothing to its base. It exists to be a different type, so that the drop side can tell it
// from a plain control drag even though it is built on the same control.
class TLayerDrag : public TDragControlObject {
 public:
  using TDragControlObject::TDragControlObject;
};

TEST(ListControls, DropsReachTheTargetWithTheRightSource) {
  TAdvListView target;
  TAdvTreeView source;
  Activate(target);
  std::vector<TDragSource> overs, drops;
  std::vector<TDragState> states;
  target.OnDragOver = [&](const TDragSource& from, QPoint, TDragState state, bool& accept) {
    overs.push_back(from);
    states.push_back(state);
    // Accepts the enter and refuses the move, so the two events must each carry back their own
    // answer.
    accept = state != TDragState::dsDragMove;
  };
  target.OnDragDrop = [&](const TDragSource& from, QPoint) { drops.push_back(from); };
  // The events hold only a raw pointer to the data, so all three are delivered before the
  // parameter that owns it goes away. The drop is sent directly and therefore arrives although the
  // move was refused.
  const auto send = [&](std::unique_ptr<QMimeData> data) {
    QWidget* viewport = target.viewport();
    QDragEnterEvent enter({5, 5}, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move({6, 6}, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    EXPECT_FALSE(move.isAccepted());
    QDropEvent drop({6, 6}, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
  };
  send(BeginDrag(source, nullptr));
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].Control, &source);  // a plain control drag names the control
  EXPECT_EQ(drops[0].Object, nullptr);
  EXPECT_EQ(states, (std::vector<TDragState>{TDragState::dsDragEnter, TDragState::dsDragMove}));

  auto layers = std::make_unique<TLayerDrag>(&source);
  // Taken before the move empties layers; it serves only to compare addresses.
  TDragObject* object = layers.get();
  send(BeginDrag(source, std::move(layers)));
  ASSERT_EQ(drops.size(), 2u);
  EXPECT_EQ(drops[1].Control, nullptr);  // any other drag object is passed as it is
  EXPECT_EQ(drops[1].Object, object);

  QMimeData foreign;
  foreign.setText("not ours");
  // Mime data that did not come from BeginDrag must not reach OnDragDrop, so the count stays at 2.
  QDropEvent drop({6, 6}, Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target.viewport(), &drop);
  EXPECT_EQ(drops.size(), 2u);
}

TEST(ListControls, OneSortArrowAndTheFirstColumnSizedToItsCaptions) {
  TAdvListView view;
  for (const char* caption : {"Name", "Size", "Date"}) view.AddColumn(caption, 80);
  view.SetSortFeedback(2, TAdvSortOrder::soDescending);
  view.SetSortFeedback(0, TAdvSortOrder::soAscending);
  EXPECT_TRUE(view.header()->isSortIndicatorShown());
  EXPECT_EQ(view.header()->sortIndicatorSection(), 0);
  EXPECT_EQ(view.header()->sortIndicatorOrder(), Qt::AscendingOrder);
  // With soNone the arrow disappears, yet column 1 is still remembered as the sort column.
  view.SetSortFeedback(1, TAdvSortOrder::soNone);
  EXPECT_FALSE(view.header()->isSortIndicatorShown());
  EXPECT_EQ(view.SortColumn(), 1);

  AutoSizeFirstColumn(view);
  // Without items the width drops from 80 to 0, so the header caption "Name" does not count
  // towards it.
  EXPECT_EQ(view.ColumnWidth(0), 0);
  view.AddItem({"short", "1"});
  view.AddItem({"a much longer caption", "2"});
  AutoSizeFirstColumn(view);
  EXPECT_EQ(view.ColumnWidth(0), view.fontMetrics().horizontalAdvance("a much longer caption") + 32);
}

}  // namespace
}  // namespace zt::list_controls
