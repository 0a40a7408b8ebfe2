// Editing in the Timeline's view: clicks with and without Ctrl and Shift select rows and keys, insert and delete keys;
// drags move and stretch the selection in whole frames, keeping the rest of a frame for the next step; Ctrl+arrows
// move it by a frame; Delete clears it. A value that refuses a change leaves no update of the document open.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include "controls/Cursors.h"
#include "engine/Layer.h"
#include "shell/fractal/FractalManager.h"
#include "tools/tests/AdapterFixture.h"
#include "tools/tests/TimelineViewFixture.h"
#include "tools/tests/support/ToolTestDocument.h"

namespace zt::timeline_view_editing {
namespace {

using Selected = TTimelineNodeSelected;
using Frames = std::vector<int>;
using State = TTimelineDragState;

// The view's events counted.
class TimelineViewEditing : public test::TimelineViewFixture {
 protected:
  // The base fixture runs first because it creates FView, which is null until then. The callbacks
  // replace a real document: they only count, so a test can check that each update begun was also
  // ended.
  void SetUp() override {
    TimelineViewFixture::SetUp();
    FView->OnUpdating = [this] { ++updating; };
    FView->OnUpdate = [this](const std::string&) { ++updated; };
    FView->OnEditing = [this] { ++editing; };
    FView->OnEdit = [this] { ++edited; };
  }
  // Mouse events go to the viewport, whose coordinates FrameToX and RowTop use. Key events in
  // these tests go to FView itself.
  QWidget* Client() const { return FView->viewport(); }
  void Press(QPoint p, Qt::KeyboardModifiers modifiers = {}) { QTest::mousePress(Client(), Qt::LeftButton, modifiers, p); }
  void Release(QPoint p) { QTest::mouseRelease(Client(), Qt::LeftButton, {}, p); }
  void Click(QPoint p, Qt::KeyboardModifiers modifiers = {}) { QTest::mouseClick(Client(), Qt::LeftButton, modifiers, p); }
  // One entry per key in index order, so a single comparison checks both the selected keys and the
  // number of keys.
  static std::vector<bool> KeysSelected(TTimelineNode& row) {
    std::vector<bool> selected;
    for (std::size_t k = 0; k < KeyFrames(row).size(); ++k) selected.push_back(row.KeySelected(static_cast<int>(k)));
    return selected;
  }

  // No test resets these counters, so the numbers expected later in a test include its earlier
  // steps. The first pair brackets a change of the values, the second a whole drag.
  int updating = 0;
  int updated = 0;
  int editing = 0;
  int edited = 0;
};

TEST_F(TimelineViewEditing, APlainClickOnOneOfSeveralSelectedKeysLeavesItAloneTheSameClickDraggedMovesAll) {
  TObjectTimelineNode& row = ValueRow({10, 20, 50});
  Show({&row});
  row.SetKeySelected(0, true);
  row.SetKeySelected(1, true);
  // The click reduces the selection to the key under it, and since no frame changes, no update may
  // be opened.
  Click(Point(0, 20));
  EXPECT_EQ(KeysSelected(row), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(FView->ItemIndex(), 0);
  EXPECT_EQ(FView->KeyIndex(), 1);
  EXPECT_EQ(updating, 0);

  // The click above deselected key 0. It is selected again so that the press lands on one of
  // several selected keys.
  row.SetKeySelected(0, true);
  Press(Point(0, 20));
  // At 3 pixels a frame, 30 pixels are 10 frames: 10 and 20 become 20 and 30, while the unselected
  // key at 50 stays.
  for (int dx : {5, 15, 30}) QTest::mouseMove(Client(), Point(0, 20) + QPoint(dx, 0));
  EXPECT_EQ(FView->DragState(), State::tdMoving);
  Release(Point(0, 20) + QPoint(30, 0));
  EXPECT_EQ(KeyFrames(row), (Frames{20, 30, 50}));
  EXPECT_EQ(KeysSelected(row), (std::vector<bool>{true, true, false})) << "both stay selected";
  EXPECT_EQ(editing, 1);
  EXPECT_EQ(edited, 1);
  // How many updates a drag makes is left open. They only have to be paired, with at least one
  // made.
  EXPECT_EQ(updating, updated);
  EXPECT_GE(updating, 1);
  EXPECT_EQ(FView->DragState(), State::tdNone);
}

TEST_F(TimelineViewEditing, DragStepsApplyWholeFramesAndKeepTheRestForTheNextStep) {
  // A scale of 3072 is 3072 / 1024 = 3 pixels a frame, and the distances in the table below rest
  // on it.
  ASSERT_EQ(FView->FrameScale(), 3072);
  TObjectTimelineNode& row = ValueRow({30, 90});
  Show({&row});
  const QPoint start = Point(0, 30);
  Press(start);
  ASSERT_EQ(KeysSelected(row), (std::vector<bool>{true, false}));
  // Dx is the whole distance from the press, not the length of one move. With the rest carried on,
  // the key stands at 30 plus Dx / 3 rounded to the nearest: 19 gives 6 frames, 20 gives 7, 29
  // gives 10. If the rest were dropped, the single pixel from 19 to 20 would move nothing and the
  // key would stay at 36.
  struct Step {
    int Dx, Frame;
  };
  // Past the drag threshold: 12 pixels, 4 frames; then 7 pixels apply 2 frames and keep 1 pixel; 2 pixels more
  // (3 with the kept one) apply one; 8 pixels apply 3 (rounded to the nearest) and carry -1, which the next pixel
  // takes up.
  for (const Step& step : {Step{12, 34}, {19, 36}, {20, 37}, {21, 37}, {29, 40}, {30, 40}}) {
    // The key is checked after each move with the button still down, so the drag has to change the
    // value as it goes, not at the release.
    QTest::mouseMove(Client(), start + QPoint(step.Dx, 0));
    EXPECT_EQ(KeyFrames(row)[0], step.Frame) << step.Dx;
  }
  Release(start + QPoint(30, 0));
}

TEST_F(TimelineViewEditing, ScalingMapsTheSelectionLinearlyAndMovesARowInsideASelectedRowOnce) {
  TObjectTimelineNode& keys = ValueRow({10, 30, 50});
  keys.SetSelected(Selected::tsRange);
  Show({&keys});
  // The old range 10 to 50 is mapped onto 10 to 60, a factor of 50 / 40 = 1.25. The key at 30
  // lands on 10 + 20 * 1.25 = 35.
  FView->ScaleSelection(10, 50, 10, 60);
  EXPECT_EQ(KeyFrames(keys), (Frames{10, 35, 60}));
  EXPECT_EQ(updating, 1);
  EXPECT_EQ(updated, 1);

  // FGroup contains the value, so this row's range covers the keys of the row below it, and moving
  // the group moves them too.
  TTimelineNode& group = RangeRow(FGroup);
  group.SetSelected(Selected::tsRange);
  Show({&group, &keys});
  keys.SetSelected(Selected::tsRange);
  // An old range of no length cannot give a factor, and the selection is shifted by 5 - 0 frames
  // instead. With both rows selected, moving the keys once through each would give 20, 45 and 70.
  FView->ScaleSelection(0, 0, 5, 0);
  EXPECT_EQ(KeyFrames(keys), (Frames{15, 40, 65}));
  EXPECT_EQ(FView->SelectionBegin(), 15);
  EXPECT_EQ(FView->SelectionEnd(), 65);
}

TEST_F(TimelineViewEditing, CtrlClicksInsertAndDeleteKeysOrToggleTheSelection) {
  TObjectTimelineNode& empty = ValueRow({});
  TObjectTimelineNode& keys = ValueRow({20, 40});
  Show({&empty, &keys});
  Click(Point(0, 30), Qt::ControlModifier);
  EXPECT_EQ(KeyFrames(empty), Frames{30});
  EXPECT_TRUE(empty.KeySelected(0));
  EXPECT_EQ(FView->KeyIndex(), 0);
  EXPECT_EQ(updating, 1);
  EXPECT_EQ(updated, 1);

  // With another row selected, a Ctrl+click on a key toggles it.
  Click(Point(1, 40), Qt::ControlModifier);
  EXPECT_EQ(KeyFrames(keys), (Frames{20, 40}));
  EXPECT_TRUE(keys.KeySelected(1));
  Click(Point(1, 40), Qt::ControlModifier);
  EXPECT_FALSE(keys.KeySelected(1));
  // Toggling a selection is no change of the document, so the count stays at the one insertion.
  EXPECT_EQ(updating, 1);

  // On the only selected key: deleted, and the row is selected as a whole.
  EXPECT_EQ(FView->ItemIndex(), 1);
  // The plain click brings the focus back to row 0 and makes its key the only selected one.
  // Without it the next Ctrl+click would not meet the condition for deleting.
  Click(Point(0, 30));
  EXPECT_EQ(keys.Selected(), Selected::tsNone);
  Click(Point(0, 30), Qt::ControlModifier);
  EXPECT_EQ(KeyFrames(empty), Frames{});
  EXPECT_EQ(empty.Selected(), Selected::tsRange);
  EXPECT_EQ(FView->KeyIndex(), -1);
  EXPECT_EQ(updating, 2);
  EXPECT_EQ(updated, 2);

  // Off keys a Ctrl+click toggles the row.
  Click(Point(1, 30), Qt::ControlModifier);
  // Frame 30 is 30 pixels from the keys at 20 and 40, far outside the reach of a key hit, so the
  // click concerns the row as a whole.
  EXPECT_EQ(keys.Selected(), Selected::tsRange);
  Click(Point(1, 30), Qt::ControlModifier);
  EXPECT_EQ(keys.Selected(), Selected::tsNone);
}

TEST_F(TimelineViewEditing, InsertModeInsertsOneKeyByAPlainClick) {
  TObjectTimelineNode& keys = ValueRow({20});
  Show({&keys});
  FView->SetInserting(true);
  Click(Point(0, 50));
  EXPECT_EQ(KeyFrames(keys), (Frames{20, 50}));
  // The insertion itself ends the mode, and the click at 70 below is then an ordinary one.
  EXPECT_FALSE(FView->Inserting());
  EXPECT_EQ(KeysSelected(keys), (std::vector<bool>{false, true}));
  Click(Point(0, 70));
  EXPECT_EQ(KeyFrames(keys), (Frames{20, 50})) << "insert mode has ended";
}

TEST_F(TimelineViewEditing, ShiftExtendsTheSelectionByIndexFromTheAnchor) {
  TObjectTimelineNode& first = ValueRow({10, 20, 30, 40});
  TTimelineNode& group = RangeRow(FGroup);
  TObjectTimelineNode& second = ValueRow({15, 25, 35, 45, 55});
  TObjectTimelineNode& outside = ValueRow({10});
  Show({&first, &group, &second, &outside});
  // This selects a key in the last row first, so that the plain click after it has something to
  // clear before it sets the anchor.
  Click(Point(3, 10));
  Click(Point(0, 20));
  // The anchor is key 1 of row 0 and the clicked key at 45 is key 3 of row 2. Keys 1 to 3 are
  // selected in both value rows, and the group between them, having no keys, is selected whole.
  Click(Point(2, 45), Qt::ShiftModifier);
  EXPECT_EQ(KeysSelected(first), (std::vector<bool>{false, true, true, true}));
  EXPECT_EQ(group.Selected(), Selected::tsRange);
  EXPECT_EQ(KeysSelected(second), (std::vector<bool>{false, true, true, true, false}));
  EXPECT_EQ(outside.Selected(), Selected::tsNone);
  // Off keys the rows are selected whole.
  Click(Point(2, 50) + QPoint(0, 0), Qt::ShiftModifier);
  EXPECT_EQ(first.Selected(), Selected::tsRange);
  EXPECT_EQ(second.Selected(), Selected::tsRange);
}

TEST_F(TimelineViewEditing, CtrlArrowsMoveTheSelectionByAFrameAndDeleteClearsIt) {
  TObjectTimelineNode& keys = ValueRow({10, 20, 30, 40});
  TObjectTimelineNode& range = ValueRow({5, 50});
  Show({&keys, &range});
  keys.SetKeySelected(1, true);
  keys.SetKeySelected(3, true);
  FView->setFocus();
  QTest::keyClick(FView, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(KeyFrames(keys), (Frames{10, 19, 30, 39}));
  QTest::keyClick(FView, Qt::Key_Right, Qt::ControlModifier);
  QTest::keyClick(FView, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(KeyFrames(keys), (Frames{10, 21, 30, 41}));
  // Each key press is one update, even though it moves two keys.
  EXPECT_EQ(updating, 3);
  EXPECT_EQ(updated, 3);

  range.SetSelected(Selected::tsRange);
  // One update clears both kinds of selection: single keys in one row, a whole value in the other.
  // Once key 1 is gone the key at 41 has moved from index 3 to 2, which the deletion has to allow
  // for.
  FView->DeleteSelection();
  EXPECT_EQ(KeyFrames(keys), (Frames{10, 30}));
  EXPECT_EQ(KeyFrames(range), Frames{});
  EXPECT_EQ(updating, 4);
  EXPECT_EQ(updated, 4);
}

TEST_F(TimelineViewEditing, TheCursorTellsWhatAClickWouldDo) {
  TObjectTimelineNode& keys = ValueRow({20, 60});
  Show({&keys});
  // The cursor over P while Modifiers are held: pressing them brings it up to date.
  const auto cursorAt = [&](QPoint p, Qt::KeyboardModifiers modifiers) {
    QTest::mouseMove(Client(), p);
    QTest::keyPress(FView, Qt::Key_Shift, modifiers);
    // The cursor is read before the release, which lets the modifiers go and brings the cursor up
    // to date again.
    const QCursor cursor = Client()->cursor();
    QTest::keyRelease(FView, Qt::Key_Shift, modifiers);
    return cursor;
  };
  // Cursors made from a pixmap all have the same shape, so their pictures have to be compared as
  // well.
  const auto same = [](const QCursor& a, const QCursor& b) {
    return a.shape() == b.shape() && a.pixmap().toImage() == b.pixmap().toImage();
  };
  FView->setFocus();
  EXPECT_TRUE(same(cursorAt(Point(0, 40), {}), QCursor(Qt::ArrowCursor)));
  // The bar's body reaches S(4) pixels left of its first key and the handle begins beyond that, so
  // 3 pixels further is inside the handle and off the key.
  EXPECT_TRUE(same(cursorAt(Point(0, 20) - QPoint(S(4) + 3, 0), {}), QCursor(Qt::SizeHorCursor))) << "left handle";
  FView->SetInserting(true);
  EXPECT_TRUE(same(cursorAt(Point(0, 40), {}), CursorFor(crInsert)));
  FView->SetInserting(false);
  Click(Point(0, 60));
  EXPECT_TRUE(same(cursorAt(Point(0, 60), Qt::ControlModifier), CursorFor(crDelete)));
  EXPECT_TRUE(same(Client()->cursor(), QCursor(Qt::ArrowCursor))) << "Ctrl let go";
  // If the two pictures were equal, the checks for inserting and deleting could not tell one from
  // the other.
  EXPECT_FALSE(same(CursorFor(crDelete), CursorFor(crInsert)));
  EXPECT_TRUE(same(cursorAt(Point(0, 40), Qt::ControlModifier), QCursor(Qt::ArrowCursor)))
      << "Ctrl off keys of a row with keys and a selection toggles";
}

// A value that refuses inserting and deleting keys, its row in a view connected as the Timeline window connects it.
class TimelineViewRefusing : public test::ToolDocumentFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    OpenDocument(std::string(ZT_TEST_DATA) + "/Timeline.zpr", "Timeline_Layers");
    // A fatal failure inside OpenDocument returns only from that function. Without this check the
    // lines below would go on to use a document that may not be open.
    if (HasFatalFailure()) return;
    FRefusing = MakeInterfaced<test::TRefusingFloat>(TInterfacePtr<IInterface>(
        &test::ParamValueOf(*FForm->Fractal().Items().GetItem(0).AsLayer(), "scale")));
    FRow.Update(*FRefusing);
    FView.OnUpdating = [] { FractalManager().BeginUpdate(); };
    FView.OnUpdate = [](const std::string& description) { FractalManager().EndUpdate(description); };
    FView.resize(400, 100);
    FView.SetFrameCount(100);
    FView.SetCount(1);
    FView.SetItem(0, &FRow);
    FView.show();
    Activate(FView);
  }
  void TearDown() override {
    // The view holds a plain pointer to FRow, so the rows are taken out before the document is
    // torn down.
    FView.SetCount(0);
    ToolDocumentFixture::TearDown();
  }
  QPoint Point(int frame) const { return QPoint(FView.FrameToX(frame), FView.ItemHeight() / 2); }

  // Members are destroyed in reverse order: the view goes before the row it shows, and the row
  // before its value.
  TInterfacePtr<test::TRefusingFloat> FRefusing;
  TObjectTimelineNode FRow{"Refusing"};
  TTimelineView FView;
};

TEST_F(TimelineViewRefusing, AKeyThatCannotBeInsertedOrDeletedShowsOneErrorAndLeavesNoUpdateOpen) {
  ASSERT_EQ(FRefusing->KeyCount(), 2);
  const int first = FRefusing->Key(0)->Frame();
  FView.SetInserting(true);
  QTest::mouseClick(FView.viewport(), Qt::LeftButton, {}, Point(40));
  EXPECT_TRUE(test::WaitFor([&] { return FWatcher.Texts.size() == 1; }));
  EXPECT_EQ(FWatcher.Texts, std::vector<std::string>{"refused."});
  EXPECT_FALSE(FForm->Fractal().Updating());
  EXPECT_EQ(FRefusing->KeyCount(), 2);

  // Insert mode is switched off explicitly, so that the next click selects the key whatever the
  // refused insertion left behind.
  FView.SetInserting(false);
  QTest::mouseClick(FView.viewport(), Qt::LeftButton, {}, Point(first));
  ASSERT_TRUE(FRow.KeySelected(0));
  QTest::mouseClick(FView.viewport(), Qt::LeftButton, Qt::ControlModifier, Point(first));
  EXPECT_TRUE(test::WaitFor([&] { return FWatcher.Texts.size() == 2; }));
  EXPECT_FALSE(FForm->Fractal().Updating());
  EXPECT_EQ(FRefusing->KeyCount(), 2);

  // The next change is a step of its own.
  FSteps->Take();
  // The key is still the only one selected after the refusal, so the same Ctrl+click now deletes
  // it.
  FRefusing->Refuse = false;
  QTest::mouseClick(FView.viewport(), Qt::LeftButton, Qt::ControlModifier, Point(first));
  EXPECT_EQ(FRefusing->KeyCount(), 1);
  // An update left open by either refusal would keep this deletion from being completed as one
  // step.
  EXPECT_EQ(FSteps->Take().size(), 1u);
  EXPECT_EQ(FWatcher.Texts.size(), 2u);
}

}  // namespace
}  // namespace zt::timeline_view_editing
