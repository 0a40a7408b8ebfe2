// The gradient curves and key panel: their arithmetic against a Python model of our own, what they paint, and
// what the mouse does to the gradient.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "controls/Eyedropper.h"
#include "foundation/tests/TestEnvironment.h"
#include "tools/gradient/GradientControls.h"
#include "tools/tests/support/ModelQueries.h"
#include "values/Animation.h"

namespace zt::gradient_controls {
namespace {

// The braces list blue first because that is the member order of TRGBAColor, so Rgb(255, 0, 0)
// becomes {0, 0, 255, 255}. Alpha is fixed at 255; opacity is set through the gradient's own
// opacity nodes.
constexpr TRGBAColor Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {b, g, r, 255}; }

// Takes a whole batch of queries, so a test collects them first and asks once. Answers are matched
// to queries by index.
std::vector<std::string> AskModel(const std::vector<std::string>& queries) {
  return test::AskPythonModel(ZT_TEST_DATA "/gradient_curve_model.py", queries);
}

TEST(GradientCurveGeometry, NodePointsRowsAndColumnsEqualTheModel) {
  std::vector<std::string> queries, expected;
  // Only records the pair. Pushing to both vectors together keeps expected[i] the answer to
  // queries[i]; the comparison comes after the loops.
  const auto ask = [&](std::string query, std::string answer) {
    queries.push_back(std::move(query));
    expected.push_back(std::move(answer));
  };
  for (const int dpi : {96, 144}) {
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{446, 90}, {200, 32}, {1920, 301}, {57, 11}}) {
      const TGradientCurveGeometry geometry(width, height, dpi);
      const std::string size = std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(dpi);
      // Both ends of the 400 positions, their neighbours and the two middle ones, where rounding
      // and off-by-one errors show.
      for (const int position : {0, 1, 199, 200, 398, 399}) {
        for (const int value : {0, 1, 127, 254, 255}) {
          const TCurvePoint point = geometry.NodePoint(position, value);
          ask("point " + size + " " + std::to_string(position) + " " + std::to_string(value),
              std::to_string(point.X) + " " + std::to_string(point.Y));
        }
      }
      // Starts above the widget and ends below it, so the handling of rows outside the curve area
      // is compared as well.
      for (int y = -3; y <= height + 3; ++y)
        ask("row " + size + " " + std::to_string(y), std::to_string(geometry.ValueAtRow(y)));
      // The step grows with the width to limit the number of queries: 1920 / 97 = 19 gives a step
      // of 20, while 57 / 97 = 0 gives a step of 1, which visits each column.
      for (int x = -3; x <= width + 3; x += 1 + width / 97)
        ask("column " + size + " " + std::to_string(x), std::to_string(geometry.PositionAtColumn(x)));
    }
  }
  const std::vector<std::string> answers = AskModel(queries);
  for (std::size_t i = 0; i < queries.size(); ++i) EXPECT_EQ(expected[i], answers[i]) << queries[i];
}

// Writes each segment as eight integers in the order P1, C1, C2, P2, with semicolons between
// segments. An empty list gives an empty string. The text must match the model's output character
// for character.
std::string SegmentsText(const std::vector<TCurveSegment>& segments) {
  std::string text;
  for (const TCurveSegment& s : segments) {
    if (!text.empty()) text += ';';
    const TCurvePoint points[] = {s.P1, s.C1, s.C2, s.P2};
    for (int i = 0; i < 4; ++i)
      text += (i == 0 ? "" : " ") + std::to_string(points[i].X) + " " + std::to_string(points[i].Y);
  }
  return text;
}

TEST(GradientCurveGeometry, SmoothControlHeightsEqualTheModelAndStayInTheirSegment) {
  // A fixed seed with plain remainders instead of a standard distribution gives the same cases on
  // each platform, so a failing run number can be reproduced.
  std::mt19937 random(85);
  std::vector<std::string> queries, expected;
  for (int run = 0; run < 300; ++run) {
    const int curveWidth = 20 + static_cast<int>(random() % 1900), height = 8 + static_cast<int>(random() % 400);
    const int count = 1 + static_cast<int>(random() % 9);
    std::vector<TCurvePoint> points;
    for (int i = 0; i < count; ++i) {
      // Some runs stack nodes on one column.
      const int x = run % 5 == 0 ? 13 + static_cast<int>(random() % 4) : 13 + static_cast<int>(random() % curveWidth);
      points.push_back({x, 2 + static_cast<int>(random() % height)});
    }
    // Nodes sharing a column may come out in any order, since only X is compared. That does no
    // harm here: the curve code and the model's query are both fed from this one sorted list.
    std::sort(points.begin(), points.end(), [](auto a, auto b) { return a.X < b.X; });
    const std::vector<TCurveSegment> segments = SmoothCurveSegments(points, curveWidth);
    // A cubic whose control heights lie between the heights of its ends cannot overshoot them, so
    // the curve never shows a value beyond its two neighbouring nodes.
    for (const TCurveSegment& s : segments) {
      for (const int y : {s.C1.Y, s.C2.Y}) {
        EXPECT_GE(y, std::min(s.P1.Y, s.P2.Y)) << run;
        EXPECT_LE(y, std::max(s.P1.Y, s.P2.Y)) << run;
      }
    }
    // The width goes into the query because the curve repeats with it: at width 100, a node at 50
    // also stands at -50 and 150, and segments run across the edges.
    std::string query = "smooth " + std::to_string(curveWidth);
    for (const TCurvePoint& p : points) query += " " + std::to_string(p.X) + " " + std::to_string(p.Y);
    queries.push_back(query);
    expected.push_back(SegmentsText(segments));
  }
  const std::vector<std::string> answers = AskModel(queries);
  for (std::size_t i = 0; i < queries.size(); ++i) EXPECT_EQ(expected[i], answers[i]) << queries[i];
  // One node: a flat line over both periods; nodes on one column: nothing.
  EXPECT_EQ(SegmentsText(SmoothCurveSegments({{50, 20}}, 100)), "-50 20 -16 20 16 20 50 20;50 20 83 20 116 20 150 20");
  // Different heights on one column still give no segments at all, not a vertical step.
  EXPECT_TRUE(SmoothCurveSegments({{50, 20}, {50, 40}, {50, 10}}, 100).empty());
}

TEST(GradientCurveGeometry, BarHeightsFollowTheWeightsWithTheRemainderToTheFirstRolledOutBar) {
  std::vector<std::string> queries, expected;
  // Small amounts such as 1 cannot be shared out among three bars, which forces the remainder rule
  // to act.
  for (const int left : {0, 1, 6, 100, 293, 1000}) {
    // The three bits of mask run through all eight combinations of rolled-out bars; mask 5, for
    // example, has bars 0 and 2 out.
    for (int mask = 0; mask < 8; ++mask) {
      const std::array<bool, 3> out = {(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0};
      const std::array<int, 3> heights = CurveBarHeights(left, out);
      queries.push_back("layout " + std::to_string(left) + " " + std::to_string(out[0]) + " " +
                        std::to_string(out[1]) + " " + std::to_string(out[2]));
      expected.push_back(std::to_string(heights[0]) + " " + std::to_string(heights[1]) + " " +
                         std::to_string(heights[2]));
      // The rolled-out bars must use up exactly the height left. With mask 0 there is no bar to
      // take it, so the sum stays 0 and only the model comparison applies.
      int sum = 0;
      for (int bar = 0; bar < 3; ++bar) sum += out[bar] ? heights[bar] : 0;
      if (mask != 0) {
        EXPECT_EQ(sum, left) << mask;
      }
    }
  }
  const std::vector<std::string> answers = AskModel(queries);
  for (std::size_t i = 0; i < queries.size(); ++i) EXPECT_EQ(expected[i], answers[i]) << queries[i];
}

// ---- the controls ----

class GradientCurve : public ::testing::Test {
 protected:
  // FSteps collects the descriptions of history steps alone; other update actions are ignored. A
  // test can therefore check both how many undo steps an action made and what they are called.
  GradientCurve() : FRoot(DummyAnimationController()), FGradient(&FRoot) {
    FGradient.OnUpdate = [this](TGradient*, TGradientUpdateAction action, const std::string& description) {
      if (action == TGradientUpdateAction::gaHistoryAdd) FSteps.push_back(description);
    };
    // The fixed size keeps the geometry the same from test to test. The casts give the two
    // different curve classes one element type for the list.
    for (QWidget* curve : {static_cast<QWidget*>(&FRed), static_cast<QWidget*>(&FOpacity)}) {
      curve->resize(446, 90);
      curve->show();
    }
  }
  // Detaches the curves while all members are still alive, since a destructor's body runs before
  // its members are destroyed.
  ~GradientCurve() override {
    FRed.SetGradient(nullptr);
    FOpacity.SetGradient(nullptr);
  }

  // Replaces all colour nodes within one update. Insert returns the index of the new node, which
  // is then coloured. Nodes are ordered by position, so passing them in ascending order makes the
  // indices used by the tests match the list. The steps are cleared last, leaving FSteps with what
  // the test itself causes.
  void SetColors(const std::vector<std::pair<int, TRGBAColor>>& nodes) {
    FGradient.BeginUpdate();
    FGradient.Color().Clear();
    for (const auto& [position, color] : nodes)
      FGradient.Color().GetItem(FGradient.Color().Insert(position)).Color().SetValue(color);
    FGradient.EndUpdate({});
    FGradient.FinishUpdate();
    FSteps.clear();
  }
  // Works like SetColors for the opacity group, with plain values from 0 to 255, and also clears
  // FSteps at the end.
  void SetOpacities(const std::vector<std::pair<int, int>>& nodes) {
    FGradient.BeginUpdate();
    FGradient.Opacity().Clear();
    for (const auto& [position, opacity] : nodes)
      FGradient.Opacity().GetItem(FGradient.Opacity().Insert(position)).Opacity().SetValue(opacity);
    FGradient.EndUpdate({});
    FGradient.FinishUpdate();
    FSteps.clear();
  }
  // Both curves show the same gradient, so an edit through one group can be seen in the other
  // curve's picture.
  void Attach() {
    FRed.SetGradient(&FGradient);
    FOpacity.SetGradient(&FGradient);
  }
  // Needs an attached curve, because the node comes from its Items(). Ask again after an edit: the
  // point is where the node stands now.
  QPoint PointOf(TGradientCurve& curve, int item) {
    const TCurvePoint p = curve.NodePoint(curve.Items()->GetItem(item));
    return {p.X, p.Y};
  }
  // sendEvent runs the handler before it returns, so a test can check the result on its next line
  // without an event loop.
  static void Send(QWidget& widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                   Qt::KeyboardModifiers modifiers = {}) {
    QMouseEvent event(type, pos, widget.mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(&widget, &event);
  }
  // As in Qt's own events, the button set describes the state after the event: the left button is
  // in it for a press and gone for a release. A move names no button of its own but keeps the left
  // one held.
  static void Press(QWidget& w, QPoint pos, Qt::KeyboardModifiers modifiers = {}) {
    Send(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton, modifiers);
  }
  static void Move(QWidget& w, QPoint pos, Qt::KeyboardModifiers modifiers = {}) {
    Send(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton, modifiers);
  }
  static void Release(QWidget& w, QPoint pos, Qt::KeyboardModifiers modifiers = {}) {
    Send(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton, modifiers);
  }
  static void Click(QWidget& w, QPoint pos, Qt::KeyboardModifiers modifiers = {}) {
    Press(w, pos, modifiers);
    Release(w, pos, modifiers);
  }
  // Makes four moves and releases where the last one ended. Multiplying before dividing makes the
  // fourth land exactly on the full offset: (24, -24) goes through (6, -6), (12, -12) and (18,
  // -18).
  void DragBy(TGradientCurve& curve, QPoint from, QPoint by, Qt::KeyboardModifiers modifiers = {}) {
    Press(curve, from, modifiers);
    for (int step = 1; step <= 4; ++step) Move(curve, from + by * step / 4, modifiers);
    Release(curve, from + by, modifiers);
  }
  // The rows of the curve area that hold pixels of Color.
  static std::vector<int> RowsWith(const QImage& image, const TGradientCurveGeometry& g, QRgb color) {
    std::vector<int> rows;
    // The curve area starts 2 pixels below the top edge and one margin in from the left, so the
    // frame and the range bars are not searched.
    for (int y = 2; y < 2 + g.CurveHeight(); ++y) {
      for (int x = g.Margin(); x < g.Margin() + g.CurveWidth(); ++x) {
        // The mask drops alpha before comparing. Leaving the row at its first match lists each row
        // once, in ascending order.
        if ((image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF)) {
          rows.push_back(y);
          break;
        }
      }
    }
    return rows;
  }

  // The order of these members matters: FRoot must exist before FGradient takes its address, and
  // the curves, declared after the gradient, are destroyed before it.
  TAnimationContainer FRoot;
  TGradient FGradient;
  TGradientRedCurve FRed;
  TGradientOpacityCurve FOpacity;
  // Descriptions of the history steps since the last SetColors or SetOpacities, oldest first.
  std::vector<std::string> FSteps;
};

TEST_F(GradientCurve, OneNodeDrawsAFlatLineAndStackedNodesNoSmoothCurve) {
  // The opacity curve, of an inactive group, on its grey background: black is the curve alone.
  FOpacity.SetBackground(TGradientCurveBackground::gcOpacityOnly);
  SetColors({{0, Rgb(255, 255, 255)}});
  Attach();
  const TGradientCurveGeometry g = FOpacity.Geometry();
  for (const bool smooth : {false, true}) {
    FGradient.Opacity().SetSmooth(smooth);
    SetOpacities({{150, 255}});
    const QImage image = FOpacity.Bitmap();
    // Black in exactly one row shows that the line is flat and that the node's square adds no
    // black of its own.
    EXPECT_EQ(RowsWith(image, g, qRgb(0, 0, 0)), std::vector<int>{g.NodeY(255)}) << smooth;
    // The line is dotted, so black in about every second column is enough; the 1 allows for where
    // the pattern starts.
    int dots = 0;
    for (int x = g.Margin(); x < g.Margin() + g.CurveWidth(); ++x) dots += (image.pixel(x, g.NodeY(255)) & 0xFFFFFF) == 0;
    EXPECT_GE(dots, g.CurveWidth() / 2 - 1) << smooth;
  }
  // Two nodes on one position: a vertical step when linear, nothing when smooth.
  SetOpacities({{200, 255}, {200, 255}});
  // Both nodes go in with equal values and one is lowered by index afterwards, so it is certain
  // which of the two holds 128.
  FGradient.Opacity().GetItem(1).Opacity().SetValue(128);
  FGradient.Opacity().SetSmooth(false);
  // Rows grow downwards as values fall, and both end rows are painted, hence the 1 added to the
  // difference.
  EXPECT_EQ(RowsWith(FOpacity.Bitmap(), g, qRgb(0, 0, 0)).size(),
            static_cast<std::size_t>(g.NodeY(128) - g.NodeY(255) + 1));
  FGradient.Opacity().SetSmooth(true);
  EXPECT_TRUE(RowsWith(FOpacity.Bitmap(), g, qRgb(0, 0, 0)).empty());
}

TEST_F(GradientCurve, HitsTheNearestNodeTheEarlierOnTiesAndMissesAtTheDistanceLimit) {
  SetColors({{100, Rgb(100, 0, 0)}, {104, Rgb(100, 0, 0)}, {300, Rgb(0, 0, 0)}});
  Attach();
  const QPoint a = PointOf(FRed, 0), b = PointOf(FRed, 1);
  // A tie needs a pixel exactly midway between the nodes, which exists only if their distance is
  // even.
  ASSERT_EQ((b.x() - a.x()) % 2, 0);
  EXPECT_EQ(FRed.ItemAtPos({(a.x() + b.x()) / 2, a.y()}), 0);
  EXPECT_EQ(FRed.ItemAtPos(b + QPoint(1, 0)), 1);
  // The limit is compared with the squared distance, so 49 means a radius of 7 pixels: (7, 0)
  // misses, while (6, 3) with 45 hits.
  const int limit = ScaleDpi(FRed, 49);
  // Offsets whose squared distance is exactly the limit miss, one below hits.
  const QPoint c = PointOf(FRed, 2);
  for (int dx = 0; dx * dx <= limit; ++dx) {
    for (int dy = 0; dx * dx + dy * dy <= limit; ++dy) {
      EXPECT_EQ(FRed.ItemAtPos(c + QPoint(dx, dy)), dx * dx + dy * dy < limit ? 2 : -1) << dx << "," << dy;
    }
  }
  // Without a gradient, even a point right on the former node finds nothing.
  FRed.SetGradient(nullptr);
  EXPECT_EQ(FRed.ItemAtPos(c), -1);
}

TEST_F(GradientCurve, CtrlClickTogglesWhileAnotherIsSelectedAndDeletesOtherwise) {
  SetColors({{50, Rgb(10, 0, 0)}, {150, Rgb(200, 0, 0)}, {250, Rgb(90, 0, 0)}});
  FGradient.Color().SetActive(true);
  Attach();
  Click(FRed, PointOf(FRed, 0));
  EXPECT_TRUE(FGradient.Color().GetItem(0).Selected());
  // Node 0 stays selected throughout, so Ctrl+click on node 1 first adds it to the selection and
  // then takes it out again.
  Click(FRed, PointOf(FRed, 1), Qt::ControlModifier);
  EXPECT_TRUE(FGradient.Color().GetItem(1).Selected());
  Click(FRed, PointOf(FRed, 1), Qt::ControlModifier);
  EXPECT_FALSE(FGradient.Color().GetItem(1).Selected());
  EXPECT_EQ(FGradient.Color().Count(), 3);
  Click(FRed, PointOf(FRed, 0), Qt::ControlModifier);  // the selected node alone: deleted
  EXPECT_EQ(FGradient.Color().Count(), 2);
  // Comparing the whole list also proves that the three selecting clicks before the deletion made
  // no history step.
  EXPECT_EQ(FSteps, std::vector<std::string>{"Delete Gradient Points"});
  // Ctrl on empty space inserts a node with the row's value, selected, as one step.
  const TGradientCurveGeometry g = FRed.Geometry();
  Click(FRed, {g.NodeX(100), g.NodeY(40)}, Qt::ControlModifier);
  ASSERT_EQ(FGradient.Color().Count(), 3);
  EXPECT_EQ(FGradient.Color().GetItem(0).Position(), 100);
  // The curve has fewer rows than there are values, so a row cannot stand for each one. The
  // expected value is what this row maps back to, not necessarily 40.
  EXPECT_EQ(FGradient.Color().GetItem(0).GetChannel(TGradientColorChannel::gcRed), g.ValueAtRow(g.NodeY(40)));
  EXPECT_EQ(FGradient.Color().Selected(), 1);
  EXPECT_EQ(FSteps.back(), "Insert Gradient Point");
  // Shift selects the range from the last clicked node.
  Click(FRed, PointOf(FRed, 2), Qt::ShiftModifier);
  EXPECT_EQ(FGradient.Color().Selected(), 3);
}

TEST_F(GradientCurve, ADragIsOneStepAndStopsAtTheEndUnlessThePositionIsAnimated) {
  SetColors({{100, Rgb(100, 0, 0)}, {380, Rgb(50, 0, 0)}});
  FGradient.Color().SetActive(true);
  Attach();
  const TGradientCurveGeometry g = FRed.Geometry();
  // A quarter of the width is about 100 positions, which would carry the node from 380 to 480; it
  // must stop at 399 instead. The upward part raises the value.
  DragBy(FRed, PointOf(FRed, 1), {g.CurveWidth() / 4, -g.CurveHeight() / 8});
  EXPECT_EQ(FSteps, std::vector<std::string>{"Adjust Gradient Point"});
  EXPECT_EQ(FGradient.Color().GetItem(1).Position(), 399);
  EXPECT_GT(FGradient.Color().GetItem(1).GetChannel(TGradientColorChannel::gcRed), 50);
  // Two selected nodes: "Points"; a node whose position is animated wraps.
  SetColors({{100, Rgb(100, 0, 0)}, {380, Rgb(50, 0, 0)}});
  // The position still starts at 380 but now counts as animated, which is what allows this node to
  // wrap.
  SetAnimatedValueText(&FGradient.Color().GetItem(1).VirtualPosition(), "380@#0LL380@#1600");
  FGradient.Color().SelectAll();
  FGradient.FinishUpdate();
  FSteps.clear();
  DragBy(FRed, PointOf(FRed, 1), {g.CurveWidth() / 10, 0});
  EXPECT_EQ(FSteps, std::vector<std::string>{"Adjust Gradient Points"});
  std::vector<int> positions;
  for (int i = 0; i < FGradient.Color().Count(); ++i) positions.push_back(FGradient.Color().GetItem(i).Position());
  // Wrapping can change the order of the nodes, so the positions are compared sorted rather than
  // by index.
  std::sort(positions.begin(), positions.end());
  // The integer division mirrors the drag's own conversion from pixels to positions. With a curve
  // width of 420 the drag is 42 pixels and dPos is 40, so 380 wraps to 20 and 100 becomes 140.
  const int dPos = g.CurveWidth() / 10 * 400 / g.CurveWidth();
  EXPECT_EQ(positions, (std::vector<int>{(380 + dPos) % 400, 100 + dPos}));
}

TEST_F(GradientCurve, AnExactlyDiagonalShiftDragChangesOnlyTheValue) {
  SetColors({{100, Rgb(100, 0, 0)}, {300, Rgb(50, 0, 0)}});
  FGradient.Color().SetActive(true);
  Attach();
  // With Shift the larger offset picks the direction, and equal offsets go to the value, so the
  // position stays at 100.
  DragBy(FRed, PointOf(FRed, 0), {24, -24}, Qt::ShiftModifier);
  EXPECT_EQ(FGradient.Color().GetItem(0).Position(), 100);
  EXPECT_GT(FGradient.Color().GetItem(0).GetChannel(TGradientColorChannel::gcRed), 100);
  // One more pixel sideways tips the choice. The first of the four moves is still the diagonal (6,
  // -6); later ones are wider than they are high.
  DragBy(FRed, PointOf(FRed, 0), {25, -24}, Qt::ShiftModifier);
  EXPECT_GT(FGradient.Color().GetItem(0).Position(), 100);
}

TEST_F(GradientCurve, ARightPressDuringADragPutsTheNodesBackAndOpensNoMenu) {
  SetColors({{100, Rgb(100, 0, 0)}, {300, Rgb(50, 0, 0)}});
  FGradient.Color().SetActive(true);
  Attach();
  QMenu menu;
  menu.addAction("Item");
  FRed.SetPopupMenu(&menu);
  const QPoint start = PointOf(FRed, 0);
  Press(FRed, start);
  Move(FRed, start + QPoint(40, -30));
  // The drag must be running and must have moved the node, or finding it at 100 afterwards would
  // prove nothing.
  ASSERT_EQ(FRed.Action(), TGradientCurve::TAction::caDragging);
  ASSERT_NE(FGradient.Color().GetItem(0).Position(), 100);
  Send(FRed, QEvent::MouseButtonPress, start, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
  // sendEvent delivers just the event it is given, so the context menu request that normally
  // follows a right press is sent by hand.
  QContextMenuEvent context(QContextMenuEvent::Mouse, start, FRed.mapToGlobal(start));
  QApplication::sendEvent(&FRed, &context);
  EXPECT_FALSE(menu.isVisible());
  EXPECT_EQ(FGradient.Color().GetItem(0).Position(), 100);
  EXPECT_EQ(FGradient.Color().GetItem(0).GetChannel(TGradientColorChannel::gcRed), 100);
  // The same request after a right press with no drag running does open the menu, so the
  // suppression lasts for the cancelled drag alone.
  Send(FRed, QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton);
  QApplication::sendEvent(&FRed, &context);
  EXPECT_TRUE(menu.isVisible());
  menu.hide();
}

TEST_F(GradientCurve, ADragWhoseGroupChangedMeanwhileEndsWithoutWriting) {
  SetColors({{100, Rgb(100, 0, 0)}, {300, Rgb(50, 0, 0)}});
  FGradient.Color().SetActive(true);
  Attach();
  // Ctrl+click on space inserts a node and starts its drag; the insertion is then undone under the drag.
  const TGradientCurveGeometry g = FRed.Geometry();
  // Position 200 falls between the nodes at 100 and 300, so the inserted node gets index 1, the
  // one deleted below.
  const QPoint start(g.NodeX(200), g.NodeY(70));
  Press(FRed, start, Qt::ControlModifier);
  Move(FRed, start + QPoint(20, -20), Qt::ControlModifier);
  ASSERT_EQ(FGradient.Color().Count(), 3);
  FGradient.Color().Delete(1);
  // Taken after the deletion: neither the further move, the cancelling right press nor the release
  // may shift the two remaining nodes through the drag's outdated state.
  const std::vector<int> before = {FGradient.Color().GetItem(0).Position(), FGradient.Color().GetItem(1).Position()};
  Move(FRed, start + QPoint(60, -40), Qt::ControlModifier);
  Send(FRed, QEvent::MouseButtonPress, start, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
  Release(FRed, start + QPoint(80, 0));
  EXPECT_EQ(FRed.Action(), TGradientCurve::TAction::caIdle);
  EXPECT_EQ((std::vector<int>{FGradient.Color().GetItem(0).Position(), FGradient.Color().GetItem(1).Position()}),
            before);
}

TEST_F(GradientCurve, RubberBandSelectsTheNodesInsideIt) {
  SetColors({{50, Rgb(200, 0, 0)}, {150, Rgb(200, 0, 0)}, {250, Rgb(200, 0, 0)}, {350, Rgb(20, 0, 0)}});
  FGradient.Color().SetActive(true);
  Attach();
  const QPoint a = PointOf(FRed, 1), b = PointOf(FRed, 2);
  // Starting 10 pixels off in both directions is a squared distance of 200, outside the hit limit,
  // so the press begins a band and not a node drag. Node 0 lies left of the band, node 3 right of
  // it and lower.
  Press(FRed, a - QPoint(10, 10));
  Move(FRed, b + QPoint(10, 10));
  // A right edge of 0 stands for no band, as the check after the release shows.
  EXPECT_NE(FRed.SelectRect().Right, 0);
  Release(FRed, b + QPoint(10, 10));
  EXPECT_EQ(FRed.SelectRect().Right, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(FGradient.Color().GetItem(i).Selected(), i == 1 || i == 2) << i;
  EXPECT_TRUE(FSteps.empty());
}

TEST_F(GradientCurve, WithTheColourEyedropperAClickReportsTheColourAndEditsNothing) {
  SetColors({{0, Rgb(255, 0, 0)}, {200, Rgb(0, 0, 255)}});
  FGradient.Color().SetActive(true);
  Attach();
  std::vector<std::pair<TEyedropAction, TColor>> heard;
  Eyedropper().StartEyedropper([&](TEyedropAction action, TColor color) { heard.emplace_back(action, color); });
  const QPoint point = PointOf(FRed, 1);
  EXPECT_TRUE(FRed.TrackMouse(FRed.mapToGlobal(point)));
  Click(FRed, point);
  EXPECT_FALSE(Eyedropper().Active());
  // The click must be the last report, with at least one other before it.
  ASSERT_GE(heard.size(), 2u);
  EXPECT_EQ(heard.back().first, TEyedropAction::eaClick);
  // The table holds 128 entries per position, so position 200 is entry 25600.
  EXPECT_EQ(heard.back().second, RGBAToColor(FGradient.Table()[200 * 128]));
  EXPECT_EQ(FGradient.Color().Selected(), 0);
  EXPECT_TRUE(FSteps.empty());
  EXPECT_FALSE(FRed.TrackMouse(FRed.mapToGlobal(point)));
}

TEST_F(GradientCurve, OpacityRangeBarsAreBlackUnlessExactlyOneOpacityNodeIsSelected) {
  SetColors({{0, Rgb(255, 0, 0)}, {200, Rgb(0, 0, 255)}});
  SetOpacities({{0, 255}, {200, 255}});
  FGradient.Opacity().SetActive(true);
  Attach();
  const int x = 2, y = 2;  // top of the left range bar: value 255, full range colour
  // Paints the curve anew on each call, so each check sees the current selection.
  const auto barColor = [&] { return FOpacity.Bitmap().pixel(x, y) & 0xFFFFFF; };
  EXPECT_EQ(barColor(), 0u);
  FGradient.Opacity().SelectAll();
  EXPECT_EQ(barColor(), 0u);
  FGradient.Opacity().SelectNone();
  FGradient.Opacity().GetItem(1).SetSelected(true);
  // The expected bar colour is the gradient's colour at the selected opacity node's position, here
  // the blue colour node at 200.
  const TRGBAColor entry = FGradient.Table()[200 * 128];
  EXPECT_EQ(barColor(), qRgb(entry.R, entry.G, entry.B) & 0xFFFFFF);
}

TEST_F(GradientCurve, CheckerboardBackgroundMatchesThePillowModel) {
  SetColors({{0, Rgb(255, 0, 0)}, {130, Rgb(0, 200, 40)}, {270, Rgb(10, 20, 250)}});
  SetOpacities({{0, 255}, {100, 0}, {260, 128}, {390, 40}});
  Attach();
  const QImage image = FOpacity.Bitmap();
  const TGradientCurveGeometry g = FOpacity.Geometry();
  const test::TScratchFolder folder;
  const std::string entries = folder.Path("entries.txt"), picture = folder.Path("background.png");
  {
    // The enclosing block closes the file, and so writes it out completely, before the model
    // script reads it.
    std::ofstream file(entries);
    file << g.CurveWidth() << ' ' << g.CurveHeight() << ' ' << g.Scale(8) << '\n';
    for (int i = 0; i < g.CurveWidth(); ++i) {
      // Spreads the 51200 table entries over the columns: with a width of 420, column 210 reads
      // entry 25600.
      const TRGBAColor e = FGradient.Table()[static_cast<std::size_t>(i * 51200 / g.CurveWidth())];
      // int{} makes the stream write numbers; the 8-bit members would otherwise come out as
      // characters.
      file << int{e.R} << ' ' << int{e.G} << ' ' << int{e.B} << ' ' << int{e.A} << '\n';
    }
  }
  const std::string command = "/usr/bin/python3 '" ZT_TEST_DATA "/checkerboard_model.py' '" + entries + "' '" +
                              picture + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const QImage model(QString::fromStdString(picture));
  ASSERT_EQ(model.size(), QSize(g.CurveWidth(), g.CurveHeight()));
  // The curve's dots and the node squares lie on top: compare the pixels away from them.
  int compared = 0, differing = 0;
  for (int y = 0; y < g.CurveHeight(); ++y) {
    for (int x = 0; x < g.CurveWidth(); ++x) {
      const QRgb ours = image.pixel(g.Margin() + x, 2 + y) & 0xFFFFFF;
      // Black and white are the colours of the dots and node squares. Background pixels that
      // happen to have them are skipped too, which is why the number compared is checked below.
      if (ours == 0 || ours == 0xFFFFFF) continue;
      ++compared;
      differing += ours != (model.pixel(x, y) & 0xFFFFFF);
    }
  }
  // Guards against an empty success: if most pixels were skipped, finding no difference would mean
  // little.
  EXPECT_GT(compared, g.CurveWidth() * g.CurveHeight() / 2);
  EXPECT_EQ(differing, 0);
}

TEST_F(GradientCurve, TheKeyPanelMarksAnimatedNodesAtTheirColumns) {
  SetColors({{100, Rgb(100, 0, 0)}, {300, Rgb(50, 0, 0)}});
  SetAnimatedValueText(&FGradient.Color().GetItem(1).VirtualPosition(), "300@#0LL310@#1600");
  TGradientKeyPanel panel;
  panel.resize(446, panel.DefaultHeight());
  panel.SetItems(&FGradient.Color());
  // grab paints the widget into a pixmap, so the panel need not be shown first.
  const QImage image = panel.grab().toImage();
  const QRgb background = image.pixel(0, 0);
  const auto marked = [&](int position) {
    // NodeX is in widget coordinates while the grabbed image may have more pixels, so the column
    // is scaled by the image's pixel ratio.
    const int x = static_cast<int>(panel.Geometry().NodeX(position) * image.devicePixelRatio());
    for (int dx = -5; dx <= 5; ++dx)
      for (int y = 0; y < image.height(); ++y)
        if (image.pixel(x + dx, y) != background) return true;
    return false;
  };
  EXPECT_FALSE(marked(100));
  // Uses the node's current position rather than 300, because an animated position can differ from
  // the value it was set up with.
  EXPECT_TRUE(marked(FGradient.Color().GetItem(1).Position()));
}

}  // namespace
}  // namespace zt::gradient_controls
