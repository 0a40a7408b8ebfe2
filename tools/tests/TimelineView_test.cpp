// The Timeline's view and ruler: the time axis on screen, hit tests of rows, keys and range handles, zoom and reset
// within the scale's bounds, the focused row and key found again after the rows are refilled from a changed tree
// (by serials, never by address), the painting of bars, handles, keys, selection and focus pixel by pixel with the
// visual styles off, and the ruler's divisions and its drag.

#include "tools/animation/TimelineView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/animation/AnimationIndicator.h"
#include "controls/Cursors.h"
#include "controls/DrawingRoutines.h"
#include "controls/SystemColors.h"
#include "platform/MulDiv.h"
#include "engine/Layer.h"
#include "engine/LayerGroup.h"
#include "formula/parameters/Params.h"
#include "foundation/tests/support/FreedBlockReuse.h"
#include "layers/Formula.h"
#include "tools/animation/TimelineTree.h"
#include "tools/tests/AdapterFixture.h"
#include "tools/tests/TimelineViewFixture.h"
#include "values/AnimatedOrdinal.h"
#include "values/Animation.h"

namespace zt::timeline_view {
namespace {

using Selected = TTimelineNodeSelected;
using Zone = TTimelineRangeZone;
using platform::MulDiv;
using test::Sys;

class TimelineView : public test::TimelineViewFixture {};

TEST_F(TimelineView, AKeyBeforeFrameOneStartsTheAxisThereAndPaintsLeftOfFrameOneOutside) {
  Show({&ValueRow({-5, 40})});
  EXPECT_EQ(FView->FirstFrame(), -5);
  EXPECT_EQ(FView->LastFrame(), 100);
  EXPECT_EQ(FView->FrameToX(1) - FView->FrameToX(-5), 6 * FView->FrameScale() / 1024);
  FView->SetHorzPosition(0);
  const QImage picture = Picture();
  // Below the row, only the background.
  const int y = kRowHeight + 10;
  const QColor outside = At(picture, FView->FrameToX(-5), y);
  EXPECT_NE(outside, Sys(TSystemColor::clWindow));
  EXPECT_NE(outside, Sys(TSystemColor::clBtnFace));
  EXPECT_EQ(At(picture, 2, y), outside);
  EXPECT_EQ(At(picture, FView->FrameToX(1) - 1, y), outside);
  // Frame 1 has a grid line in the button face colour, the frames after it the window colour.
  EXPECT_EQ(At(picture, FView->FrameToX(1), y), Sys(TSystemColor::clBtnFace));
  EXPECT_EQ(At(picture, FView->FrameToX(2), y), Sys(TSystemColor::clWindow));
}

TEST_F(TimelineView, RowsAreHitAwayFromTheirBoundaries) {
  TTimelineNode& row = ValueRow({});
  Show({&row, &row, &row});
  struct Case {
    int Y, Row;
  };
  for (const Case& c : {Case{-3, -1}, {0, -1}, {1, -1}, {2, 0}, {15, 0}, {16, -1}, {17, -1}, {18, -1}, {19, -1},
                        {20, 1}, {3 * kRowHeight - 3, 2}, {3 * kRowHeight - 2, -1}, {3 * kRowHeight + 5, -1}})
    EXPECT_EQ(FView->RowAt(c.Y), c.Row) << c.Y;
  EXPECT_EQ(FView->RowTop(2), 2 * kRowHeight);
}

TEST_F(TimelineView, KeysAreHitWithinFourPixels) {
  TTimelineNode& keys = ValueRow({10, 12, 30});
  Show({&keys, &RangeRow(FGroup), &ValueRow({})});
  const int x10 = FView->FrameToX(10);
  const int x12 = FView->FrameToX(12);
  ASSERT_EQ(x12 - x10, 6);
  struct Case {
    int Row, X, Key;
  };
  for (const Case& c : {Case{0, x10, 0}, {0, x10 - S(4), 0}, {0, x10 - S(4) - 1, -1}, {0, x10 + 3, 0} /* tie */,
                        {0, x10 + 4, 1}, {0, x12 + S(4), 1}, {0, FView->FrameToX(30) + S(4) + 1, -1},
                        {1, x10, -1} /* no value */, {2, x10, -1} /* no keys */, {3, x10, -1}, {-1, x10, -1}})
    EXPECT_EQ(FView->KeyAt(c.Row, c.X), c.Key) << c.Row << " " << c.X;
}

TEST_F(TimelineView, TheRangeHasABodyAndAHandleOnEitherSide) {
  Show({&ValueRow({20, 40}), &ValueRow({})});
  const int l = FView->FrameToX(20);
  const int r = FView->FrameToX(40);
  const int d = S(4);
  const int h = S(8);
  struct Case {
    int X;
    Zone Expected;
  };
  for (const Case& c : {Case{l, Zone::rzBody}, {(l + r) / 2, Zone::rzBody}, {l - d, Zone::rzBody},
                        {l - d - 1, Zone::rzLeftHandle}, {l - d - h, Zone::rzLeftHandle}, {l - d - h - 1, Zone::rzNone},
                        {r + d, Zone::rzBody}, {r + d + 1, Zone::rzRightHandle}, {r + d + h, Zone::rzRightHandle},
                        {r + d + h + 1, Zone::rzNone}})
    EXPECT_EQ(FView->HitTestRange(0, c.X), c.Expected) << c.X - l;
  EXPECT_EQ(FView->HitTestRange(1, l), Zone::rzNone) << "an empty range";
}

TEST_F(TimelineView, ZoomKeepsTheCentreFrameWithinTheBounds) {
  FView->SetFrameCount(300);
  Show({&ValueRow({10})});
  ASSERT_EQ(FView->FrameScale(), 3072);
  const int centre = FView->viewport()->width() / 2;
  FView->SetHorzPosition(150);
  const int frame = FView->XToFrame(centre);
  FView->ZoomIn();
  EXPECT_EQ(FView->FrameScale(), 4096);
  EXPECT_EQ(FView->XToFrame(centre), frame);
  EXPECT_EQ(FView->FrameToX(frame), centre);
  FView->SetFrameScale(3072);
  FView->ZoomOut();
  EXPECT_EQ(FView->FrameScale(), 2304);
  EXPECT_EQ(FView->XToFrame(centre), frame);

  for (int i = 0; i < 60; ++i) FView->ZoomOut();
  EXPECT_EQ(FView->FrameScale(), TTimelineAxis::kMinFrameScale);
  for (int i = 0; i < 100; ++i) FView->ZoomIn();
  EXPECT_LE(FView->FrameScale(), FView->Axis().MaxFrameScale());
  EXPECT_GT(FView->FrameScale(), FView->Axis().MaxFrameScale() / 4 * 3) << "zoomed in up to the bound";
  // A stored scale beyond the bounds is brought inside.
  FView->SetFrameScale(0);
  EXPECT_EQ(FView->FrameScale(), TTimelineAxis::kMinFrameScale);
}

TEST_F(TimelineView, ResetShowsTheWholeAnimationBetweenBorders) {
  Show({&ValueRow({10})});
  struct Case {
    int ClientWidth, Scale;
  };
  for (const Case& c : {Case{500, 4792}, {20, 2}}) {
    FHost.resize(c.ClientWidth + 100, 200);
    FView->resize(FView->width() - FView->viewport()->width() + c.ClientWidth, 170);
    QApplication::processEvents();
    ASSERT_EQ(FView->viewport()->width(), c.ClientWidth);
    FView->ResetView();
    EXPECT_EQ(FView->FrameScale(), c.Scale) << c.ClientWidth;
  }
  FView->resize(FView->width() - FView->viewport()->width() + 500, 170);
  QApplication::processEvents();
  FView->ResetView();
  EXPECT_GE(FView->FrameToX(1), S(16));
  EXPECT_LE(FView->FrameToX(100), 500 - S(16));
}

TEST_F(TimelineView, RowsWithAnEmptyRangeShowNoBar) {
  Show({&ValueRow({}), &RangeRow(FGroup)});
  const QImage picture = Picture();
  // Each row as the background below the rows (grid lines included), but for the dotted line at its bottom.
  const int below = 2 * kRowHeight + 5;
  for (int row = 0; row < 2; ++row)
    for (int y = FView->RowTop(row); y < FView->RowTop(row) + kRowHeight - 1; ++y)
      for (int x = 0; x < picture.width(); ++x) ASSERT_EQ(At(picture, x, y), At(picture, x, below)) << x << "," << y;
}

// Bars, handles, key boxes, markers and focus frames where the axis puts them.
TEST_F(TimelineView, PaintingOfBarsHandlesKeysSelectionAndFocus) {
  TObjectTimelineNode& keys = ValueRow({10, 20, 30});
  TObjectTimelineNode& other = ValueRow({50, 70});
  Show({&keys, &RangeRow(FGroup), &other});
  FView->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return FView->hasFocus(); }));
  FView->SetItemIndex(0);
  keys.SetSelected(Selected::tsNone);
  keys.SetKeySelected(1, true);
  FView->SetKeyIndex(1);
  other.SetKeySelected(0, true);
  QImage picture = Picture();
  const QColor text = Sys(TSystemColor::clWindowText);
  const QColor shadow = Sys(TSystemColor::clBtnShadow);
  const QColor face = Sys(TSystemColor::clBtnFace);
  const QColor highlight = Sys(TSystemColor::clHighlight);

  // Row 0, a value row: a bar from frame 10 to frame 30, two scaled pixels taller at top and bottom.
  const int top = S(4) - S(2);
  const int height = kRowHeight - S(9) + 2 * S(2);
  const int bottom = top + height - 1;
  const int left = FView->FrameToX(10);
  const int right = FView->FrameToX(30) + 1;
  const int between = (FView->FrameToX(10) + FView->FrameToX(20)) / 2;
  EXPECT_EQ(At(picture, between, top), text) << "the bar's outline";
  EXPECT_EQ(At(picture, between, bottom), text);
  EXPECT_EQ(At(picture, between, top + 1), face) << "the row is tsKeys: the bar is not selected";
  EXPECT_EQ(At(picture, left, top + 1), text);
  EXPECT_EQ(At(picture, right - 1, top + 1), text);
  // The handles outside the bar.
  EXPECT_EQ(At(picture, left - S(6), top + 1), text);
  EXPECT_EQ(At(picture, left - 1, top + 1), shadow);
  EXPECT_EQ(At(picture, right, top + 1), shadow);
  EXPECT_EQ(At(picture, right + S(6) - 1, top + 1), text);
  EXPECT_EQ(At(picture, right + S(6), top + 1), Sys(TSystemColor::clWindow));
  // The focused key: its box in the highlight colour framed in the window colour, a dotted frame outside it.
  const int centre = top + height / 2;
  const int box = S(11);
  const int x20 = FView->FrameToX(20);
  const QRect keyBox(x20 - box / 2, centre - box / 2, box, box);
  EXPECT_EQ(At(picture, keyBox.left(), keyBox.top()), Sys(TSystemColor::clWindow));
  EXPECT_EQ(At(picture, keyBox.left() + 1, keyBox.top() + 1), highlight);
  EXPECT_TRUE(Dotted(picture, keyBox.left() - 1, keyBox.top(), keyBox.bottom(), face)) << "the key's focus frame";
  // Every key carries the key marker, the unselected keys on the bar's face.
  const TAdvImageList& images = AnimationImageList();
  const QImage marker = images.Image(1);
  int markerPixels = 0;
  for (int y = 0; y < images.Height(); ++y)
    for (int x = 0; x < images.Width(); ++x) {
      if (qAlpha(marker.pixel(x, y)) != 255) continue;
      ++markerPixels;
      const QPoint at(FView->FrameToX(10) - images.Width() / 2 + x, centre - images.Height() / 2 + y);
      ASSERT_EQ(At(picture, at.x(), at.y()), QColor::fromRgb(marker.pixel(x, y))) << x << "," << y;
    }
  EXPECT_GT(markerPixels, 0);

  // Row 1, a range row not selected: a bar of the plain height in the button face colour.
  const int rangeTop = FView->RowTop(1) + S(4);
  EXPECT_EQ(At(picture, between, rangeTop), text);
  EXPECT_EQ(At(picture, between, rangeTop + 1), face);
  EXPECT_EQ(At(picture, between, rangeTop + kRowHeight - S(9) - 1), text);
  EXPECT_EQ(At(picture, between, rangeTop - 1), Sys(TSystemColor::clWindow));
  EXPECT_EQ(FView->FrameToX(70) > FView->FrameToX(30), true);
  EXPECT_EQ(At(picture, FView->FrameToX(70), rangeTop), text) << "the range covers every value below it";

  // Row 2, tsKeys but not focused: its selected key's box in the highlight colour while the view has the focus.
  const int centre2 = FView->RowTop(2) + top + height / 2;
  const int x50 = FView->FrameToX(50);
  EXPECT_EQ(At(picture, x50 - box / 2, centre2 - box / 2), highlight);
  EXPECT_EQ(At(picture, FView->FrameToX(70) - box / 2, centre2 - box / 2), face) << "not selected";

  // Without the focus: the focused key stays highlighted, the other row's selected key turns shadow, no frames.
  FView->clearFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !FView->hasFocus(); }));
  picture = Picture();
  EXPECT_EQ(At(picture, keyBox.left(), keyBox.top()), highlight);
  EXPECT_FALSE(Dotted(picture, keyBox.left() - 1, keyBox.top(), keyBox.bottom(), face));
  EXPECT_EQ(At(picture, x50 - box / 2, centre2 - box / 2), shadow);

  // A selected row: the bar in the highlight colour while focused or the focused row, else the shadow colour.
  FView->SetItemIndex(1);
  keys.SetSelected(Selected::tsRange);
  picture = Picture();
  EXPECT_EQ(At(picture, between, rangeTop + 1), highlight) << "the focused row";
  EXPECT_EQ(At(picture, between, top + 1), shadow) << "a selected row, neither focused nor the view's focus";
  EXPECT_EQ(At(picture, between, rangeTop - 1), Sys(TSystemColor::clWindow)) << "no focus frame without the focus";
  FView->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return FView->hasFocus(); }));
  picture = Picture();
  EXPECT_EQ(At(picture, between, top + 1), highlight);
  // The focus frame around bar and handles of the focused row, one pixel outside.
  const int frameLeft = FView->FrameToX(10) - S(6) - 1;
  const QColor window = Sys(TSystemColor::clWindow);
  const int rangeBottom = rangeTop + kRowHeight - S(9) - 1;
  EXPECT_TRUE(Dotted(picture, frameLeft, rangeTop - 1, rangeBottom + 1, window));
  EXPECT_FALSE(Dotted(picture, frameLeft - 1, rangeTop - 1, rangeBottom + 1, window));
  EXPECT_TRUE(Dotted(picture, FView->FrameToX(70) + 1 + S(6), rangeTop - 1, rangeBottom + 1, window));
}

TEST_F(TimelineView, WithoutRowsTheViewIsButtonFace) {
  Show({});
  const QImage picture = Picture();
  EXPECT_EQ(At(picture, 5, 5), Sys(TSystemColor::clBtnFace));
  EXPECT_EQ(At(picture, picture.width() - 1, picture.height() - 1), Sys(TSystemColor::clBtnFace));
}

TEST_F(TimelineView, TheRulerShowsTheDivisionsOfRulerTickSpacing) {
  Show({&ValueRow({10})});
  for (const int scale : {3072, 1024, 300, 40}) {
    FView->SetFrameScale(scale);
    FView->SetHorzPosition(0);
    const TRulerTicks ticks = RulerTickSpacing(*FView, MulDiv(99, FView->FrameScale(), 1024) + 1, 100);
    ASSERT_EQ(FView->Marks().Step, ticks.Step);
    ASSERT_EQ(FView->Marks().GroupSpacing, ticks.GroupSpacing);
    ASSERT_EQ(FView->Marks().SectionSpacing, ticks.SectionSpacing);
    const QImage ruler = FRuler->grab().toImage();
    const int bottom = ruler.height() - 1;
    const QColor black(Qt::black);
    for (int s = 0; s < 100 + ticks.Step; s += ticks.Step) {
      const int frame = std::clamp(s, 1, 100);
      const int x = FView->FrameToX(frame);
      if (x < 0 || x >= ruler.width()) continue;
      const bool labelled = s % ticks.SectionSpacing == 0 || s >= 100;
      const int tick = labelled || s % ticks.GroupSpacing == 0 ? S(8) : S(5);
      EXPECT_EQ(At(ruler, x, bottom), black) << scale << " frame " << frame;
      EXPECT_EQ(At(ruler, x, bottom - tick + 1), black) << scale << " frame " << frame;
      if (!labelled) {
        EXPECT_NE(At(ruler, x, bottom - tick), black) << scale << " frame " << frame;
      }
      // A label: dark pixels of the number above the tick.
      if (!labelled || x < 20 || x > ruler.width() - 20) continue;
      bool text = false;
      for (int y = bottom + 1 - S(24); y < bottom + 1 - S(8) && !text; ++y)
        for (int dx = -S(6); dx <= S(6) && !text; ++dx) text = qGray(ruler.pixel(x + dx, y)) < 100;
      EXPECT_TRUE(text) << scale << " label " << frame;
    }
  }
}

TEST_F(TimelineView, ADragOnTheRulerScrollsTheViewWithTheHand) {
  Show({&ValueRow({10})});
  FView->SetFrameScale(8192);
  FView->SetHorzPosition(300);
  EXPECT_EQ(FRuler->cursor().shape(), CursorFor(crHandGrab).shape());
  const int y = FRuler->height() / 2;
  QTest::mousePress(FRuler, Qt::LeftButton, {}, QPoint(200, y));
  QTest::mouseMove(FRuler, QPoint(230, y));
  QTest::mouseMove(FRuler, QPoint(250, y));
  EXPECT_EQ(FView->HorzPosition(), 250);
  QTest::mouseRelease(FRuler, Qt::LeftButton, {}, QPoint(250, y));
  QTest::mouseMove(FRuler, QPoint(150, y));
  EXPECT_EQ(FView->HorzPosition(), 250) << "the drag ended";
  // The ruler stands over the view's client area, as wide as it.
  EXPECT_EQ(FRuler->x(), FView->viewport()->mapTo(&FHost, QPoint(0, 0)).x());
  EXPECT_EQ(FRuler->width(), FView->viewport()->width());
}

TEST_F(TimelineView, ArrowKeysMoveTheFocusedRowAndKey) {
  TObjectTimelineNode& keys = ValueRow({10, 20, 30});
  Show({&keys, &ValueRow({}), &RangeRow(FGroup)});
  int clicks = 0;
  FView->OnClick = [&] { ++clicks; };
  FView->setFocus();
  const int position = FView->HorzPosition();
  QTest::keyClick(FView, Qt::Key_Down);
  EXPECT_EQ(FView->ItemIndex(), 0);
  QTest::keyClick(FView, Qt::Key_Right);
  EXPECT_EQ(FView->KeyIndex(), 2) << "Right first focuses the last key";
  EXPECT_EQ(keys.Selected(), Selected::tsKeys);
  EXPECT_TRUE(keys.KeySelected(2));
  QTest::keyClick(FView, Qt::Key_Left);
  QTest::keyClick(FView, Qt::Key_Left);
  QTest::keyClick(FView, Qt::Key_Left);
  EXPECT_EQ(FView->KeyIndex(), 0);
  EXPECT_EQ(keys.SelectedKeyCount(), 1);
  EXPECT_EQ(clicks, 4) << "the clamped press changed nothing";
  QTest::keyClick(FView, Qt::Key_Down);
  EXPECT_EQ(FView->ItemIndex(), 1);
  EXPECT_EQ(FView->KeyIndex(), -1);
  EXPECT_EQ(keys.Selected(), Selected::tsNone);
  QTest::keyClick(FView, Qt::Key_Left);
  EXPECT_EQ(FView->KeyIndex(), -1) << "a row without keys";
  QTest::keyClick(FView, Qt::Key_Down);
  QTest::keyClick(FView, Qt::Key_Down);
  EXPECT_EQ(FView->ItemIndex(), 2);
  EXPECT_EQ(FView->HorzPosition(), position) << "the arrows never scroll";
}

// The rows of the tree of Timeline.zpr, refilled after changes as the Timeline window does.
class TimelineViewRefill : public test::ToolDocumentFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    OpenDocument(std::string(ZT_TEST_DATA) + "/Timeline.zpr", "Timeline_Layers");
    if (HasFatalFailure()) return;
    FView.resize(400, 300);
    FView.SetFrameCount(100);
    FRoot.Update(&FForm->Fractal());
    Refill();
    FView.show();
  }
  void TearDown() override {
    FView.SetCount(0);
    ToolDocumentFixture::TearDown();
  }
  // Every row down to the location's values, depth first.
  void Visit(TTimelineNode& node, int depth) {
    FRows.push_back(&node);
    if (depth < 3)
      for (int i = 0; i < node.Count(); ++i) Visit(*node.GetNode(i), depth + 1);
  }
  void Refill() {
    FRows.clear();
    Visit(FRoot, 0);
    FView.SetCount(static_cast<int>(FRows.size()));
    for (std::size_t i = 0; i < FRows.size(); ++i) FView.SetItem(static_cast<int>(i), FRows[i]);
  }
  int RowOf(const std::string& caption, int from = 0) const {
    for (std::size_t i = static_cast<std::size_t>(from); i < FRows.size(); ++i)
      if (FRows[i]->Caption() == caption) return static_cast<int>(i);
    return -1;
  }
  TLayer& KeysLayer() const { return *FForm->Fractal().Items().GetItem(0).AsLayer(); }
  void Update() {
    FRoot.Update(&FForm->Fractal());
    Refill();
  }

  TFractalTimelineNode FRoot;
  std::vector<TTimelineNode*> FRows;
  TTimelineView FView;
};

TEST_F(TimelineViewRefill, TheFocusedRowAndKeyAreFoundAgainWhileTheyExist) {
  // The magnification of the second layer, with five keys.
  int magnification = RowOf("Magnification", RowOf("Cutout"));
  ASSERT_GE(magnification, 0);
  auto& row = dynamic_cast<TKeysTimelineNode&>(*FRows[static_cast<std::size_t>(magnification)]);
  IAnimatedObject& value = *row.Animated();
  for (int frame : {10, 20, 30, 40, 50}) value.InsertKey(frame);
  Update();
  ASSERT_EQ(FView.Item(magnification), &row);
  FView.SetItemIndex(magnification);
  row.SetSelected(Selected::tsNone);
  row.SetKeySelected(3, true);
  FView.SetKeyIndex(3);

  // A parameter of the first layer hidden moves the rows below it up; the first key going moves the focused key
  // one place left.
  TParamList& params = KeysLayer().Formula().Params();
  for (int i = 0; i < params.Count(); ++i)
    if (params.GetParam(i).Visible() && params.GetParam(i).Specifier() != tyHeading) {
      params.GetParam(i).SetVisible(false);
      break;
    }
  value.DeleteKey(0);
  Update();
  ASSERT_EQ(RowOf("Magnification", RowOf("Cutout")), magnification - 1);
  --magnification;
  EXPECT_EQ(FView.Item(magnification), &row);
  EXPECT_EQ(FView.ItemIndex(), magnification);
  EXPECT_EQ(FView.KeyIndex(), 2);
  EXPECT_TRUE(row.KeySelected(2));

  // The focused and selected key deleted and another inserted in its memory: nothing is focused or selected.
  const auto freed = reinterpret_cast<std::uintptr_t>(value.Key(2));
  const test::TFreedBlockReuse reuse(value.Key(2));
  value.DeleteKey(2);
  int inserted = value.InsertKey(60);
  // Keys go on at the end until one has the freed memory. Run alone (as CTest runs it) the first one does; after
  // many other tests in one process the allocator may have given the block to something else, and the outcome
  // below is then checked without that trap.
  for (int frame = 61; reinterpret_cast<std::uintptr_t>(value.Key(inserted)) != freed && frame < 100; ++frame)
    inserted = value.InsertKey(frame);
  if (reinterpret_cast<std::uintptr_t>(value.Key(inserted)) != freed)
    RecordProperty("note", "no new key took the freed key's memory");
  Update();
  EXPECT_EQ(FView.ItemIndex(), magnification) << "the row stays";
  EXPECT_EQ(FView.KeyIndex(), -1);
  EXPECT_FALSE(row.KeySelected(inserted));
  EXPECT_EQ(row.SelectedKeyCount(), 0);
}

TEST_F(TimelineViewRefill, AFocusedLayerThatBecameAGroupIsNotFoundAgain) {
  const int cutout = RowOf("Cutout");
  ASSERT_GE(cutout, 0);
  FView.SetItemIndex(cutout);
  FForm->Fractal().Items().Delete(1);
  std::unique_ptr<TLayerGroup> group = FForm->Fractal().NewGroup();
  TLayerGroup& made = *group;
  made.SetCaption("Cutout");
  FForm->Fractal().Items().Insert(1, std::move(group));
  made.EndUpdate();
  Update();
  ASSERT_EQ(RowOf("Cutout"), cutout) << "the group's row is where the layer's was";
  EXPECT_EQ(FView.ItemIndex(), -1);
  EXPECT_EQ(FView.Item(cutout)->Selected(), Selected::tsNone);
}

}  // namespace
}  // namespace zt::timeline_view
