// The Timeline view's time axis: frames and pixels, the scroll range, zoom and the scale that fits the view, and the
// bounds that keep every position within 31 bits.

#include <gtest/gtest.h>

#include <climits>

#include "tools/animation/TimelineAxis.h"

namespace zt {
namespace {

using Axis = TTimelineAxis;

TEST(TimelineAxis, KeysBeforeFrameOneWidenTheAxisToTheLeft) {
  // A key at frame -5 with 100 frames: frame 1 lies 6 frames right of the left margin.
  const Axis axis(100, -5, 40, Axis::kDefaultFrameScale);
  EXPECT_EQ(axis.FirstFrame(), -5);
  EXPECT_EQ(axis.LastFrame(), 100);
  EXPECT_EQ(axis.ContentX(-5), Axis::kMargin);
  EXPECT_EQ(axis.ContentX(1), Axis::kMargin + 18);
  // An empty range (no keys: begin 1, end 0) and keys past the end.
  EXPECT_EQ(Axis(100, 1, 0, 3072).FirstFrame(), 1);
  EXPECT_EQ(Axis(100, 1, 0, 3072).LastFrame(), 100);
  EXPECT_EQ(Axis(100, 10, 130, 3072).LastFrame(), 130);
  EXPECT_EQ(Axis(100, 1, 0, 3072).ContentWidth(), 99 * 3 + 240);
}

TEST(TimelineAxis, FramesAndPixelsRoundToTheNearest) {
  const Axis axis(100, 1, 0, 3072);
  struct Case {
    int X, Frame;
  };
  for (const Case& c : {Case{120, 1}, {121, 1}, {122, 2}, {123, 2}, {270, 51}, {118, 0}, {0, -39}})
    EXPECT_EQ(axis.FrameAt(c.X), c.Frame) << c.X;
  for (int frame : {1, 2, 50, 100}) EXPECT_EQ(axis.FrameAt(axis.ContentX(frame)), frame);
  // The range covers the content, and always more than the client.
  EXPECT_EQ(axis.HorzRange(100), 99 * 3 + 240);
  EXPECT_EQ(axis.HorzRange(1000), 1001);
}

TEST(TimelineAxis, ZoomStepsAThirdInAndAQuarterOutWithinTheBounds) {
  EXPECT_EQ(Axis(100, 1, 0, 3072).ZoomedIn(), 4096);
  EXPECT_EQ(Axis(100, 1, 0, 3072).ZoomedOut(), 2304);
  // Zooming out settles at the smallest scale.
  EXPECT_EQ(Axis(100, 1, 0, 3).ZoomedOut(), 2);
  EXPECT_EQ(Axis(100, 1, 0, 2).ZoomedOut(), 2);
  // At the largest scale the whole axis still fits 31 bits; zooming in beyond does nothing.
  const Axis wide(100, 1, 0, INT_MAX);
  EXPECT_EQ(wide.FrameScale(), wide.MaxFrameScale());
  EXPECT_LE(static_cast<long long>(wide.ContentWidth()), INT_MAX);
  EXPECT_GT(wide.ContentWidth(), 0);
  EXPECT_EQ(wide.ZoomedIn(), wide.FrameScale());
  EXPECT_EQ(wide.FrameAt(wide.ContentX(100)), 100);
  // 13,421,772 frames (the most at 30 frames per second) at the smallest scale: a pixel holds 512 frames.
  const Axis longest(13421772, 1, 0, 1);
  EXPECT_EQ(longest.FrameScale(), 2);
  EXPECT_EQ(longest.ContentX(13421772), 13421771 / 512 + 120);
  EXPECT_NEAR(longest.FrameAt(longest.ContentX(13421772)), 13421772, 256);
  // A single frame: no span, any scale.
  EXPECT_EQ(Axis(1, 1, 0, INT_MAX).FrameScale(), INT_MAX);
}

TEST(TimelineAxis, TheFittingScaleShowsEveryFrameBetweenTheBorders) {
  const Axis axis(100, 1, 0, 3072);
  EXPECT_EQ(axis.FittingFrameScale(500, 16, 100), 4792);
  // A view narrower than its borders gets the smallest scale, never 0 or less.
  EXPECT_EQ(axis.FittingFrameScale(20, 16, 100), 2);
  EXPECT_EQ(axis.FittingFrameScale(0, 16, 100), 2);
  // One frame across a wide view: no more than the axis allows.
  EXPECT_EQ(Axis(1, 1, 0, 3072).FittingFrameScale(1000, 16, 1), (1000 - 32) * 1024);
  EXPECT_EQ(axis.FittingFrameScale(INT_MAX / 2, 0, 1), axis.MaxFrameScale());
}

}  // namespace
}  // namespace zt
