/*
 * Turns gradient nodes into pixel geometry and pixels back into positions and values. The class
 * holds a control's size and density, and its reverse lookups clamp what they return.
 * SmoothCurveSegments passes neighbouring pairs to AddSegment, which unrolls the cycle so that x
 * rises through four points, then asks the two ControlHeight functions for the inner heights.
 * CurveBarHeights stands apart and shares out a height by weight.
 */
#include "tools/gradient/GradientCurveGeometry.h"

#include <algorithm>

#include "platform/MulDiv.h"

namespace zt {

namespace {

constexpr int kGradientCurveGeometryDesignPixelsPerInch = 96;

// P1.y lies strictly between A and B.
bool StrictlyBetween(int value, int a, int b) { return (a < value && value < b) || (b < value && value < a); }

// The products of pixel distances may pass 32 bits in a tall control: the arithmetic runs in 64 bits.
int ControlHeight1(TCurvePoint p0, TCurvePoint p1, TCurvePoint p2) {
  // A local extreme or a plateau gets a flat control point, so the curve does not overshoot the
  // node. Otherwise delta carries the incoming slope across the segment and is combined with rise;
  // both have the same sign, so the result stays short of p2.Y and the divisor is not zero. With
  // (0,0), (10,10), (30,40): delta 20, rise 30, height 10 + 600/50 = 22.
  if (!StrictlyBetween(p1.Y, p0.Y, p2.Y)) return p1.Y;
  const std::int64_t d = p1.X - p0.X > 1 ? p1.X - p0.X : 1;
  const std::int64_t delta = std::int64_t{p1.Y - p0.Y} * (p2.X - p1.X) / d;
  const std::int64_t rise = p2.Y - p1.Y;
  return static_cast<int>(p1.Y + delta * rise / (delta + rise));
}

int ControlHeight2(TCurvePoint p1, TCurvePoint p2, TCurvePoint p3) {
  if (!StrictlyBetween(p2.Y, p1.Y, p3.Y)) return p2.Y;
  const std::int64_t d = p3.X - p2.X > 1 ? p3.X - p2.X : 1;
  const std::int64_t delta = std::int64_t{p3.Y - p2.Y} * (p2.X - p1.X) / d;
  const std::int64_t rise = p2.Y - p1.Y;
  return static_cast<int>(p2.Y - rise * delta / (rise + delta));
}

enum class TWrapCopy { wcNone, wcLeft, wcRight };

void AddSegment(const std::vector<TCurvePoint>& points, int curveWidth, int first, TWrapCopy copy,
                std::vector<TCurveSegment>& segments) {
  const int count = static_cast<int>(points.size());
  const auto at = [&](int index) { return points[static_cast<std::size_t>((index % count + count) % count)]; };
  TCurvePoint p0 = at(first - 1), p1 = at(first), p2 = at(first + 1), p3 = at(first + 2);
  if (p1.X == p2.X && count > 1) return;
  // In position order only the pair from last to first runs backwards. With width 400 and nodes at
  // 100 and 300, the left copy spans -100 to 100 and the right copy 300 to 500.
  if (p1.X >= p2.X) {
    if (copy == TWrapCopy::wcLeft) p1.X -= curveWidth;
    else p2.X += curveWidth;
  }
  if (p0.X > p1.X) p0.X -= curveWidth;
  if (p3.X < p2.X) p3.X += curveWidth;
  segments.push_back({p1, {(2 * p1.X + p2.X) / 3, ControlHeight1(p0, p1, p2)},
                      {(2 * p2.X + p1.X) / 3, ControlHeight2(p1, p2, p3)}, p2});
}

}  // namespace

TGradientCurveGeometry::TGradientCurveGeometry(int width, int height, int pixelsPerInch)
    : FWidth(width), FHeight(height), FPixelsPerInch(pixelsPerInch) {}

int TGradientCurveGeometry::Scale(int value) const {
  return platform::MulDiv(value, FPixelsPerInch, kGradientCurveGeometryDesignPixelsPerInch);
}

int TGradientCurveGeometry::ValueAtRow(int y) const {
  if (CurveHeight() <= 0) return 0;
  return 255 - std::clamp((y - 2) * kCurveValues / CurveHeight(), 0, 255);
}

int TGradientCurveGeometry::PositionAtColumn(int x) const {
  if (CurveWidth() <= 0) return 0;
  return std::clamp((x - Margin()) * kCurvePositions / CurveWidth(), 0, kCurvePositions - 1);
}

std::vector<TCurveSegment> SmoothCurveSegments(const std::vector<TCurvePoint>& points, int curveWidth) {
  std::vector<TCurveSegment> segments;
  const int count = static_cast<int>(points.size());
  if (count == 0) return segments;
  AddSegment(points, curveWidth, count - 1, TWrapCopy::wcLeft, segments);
  AddSegment(points, curveWidth, count - 1, TWrapCopy::wcRight, segments);
  for (int i = 0; i + 1 < count; ++i) AddSegment(points, curveWidth, i, TWrapCopy::wcNone, segments);
  return segments;
}

std::array<int, kCurveBarCount> CurveBarHeights(int left, const std::array<bool, kCurveBarCount>& rolledOut) {
  constexpr std::array<int, kCurveBarCount> kWeights = {3, 3, 1};
  int sum = 0;
  for (int bar = 0; bar < kCurveBarCount; ++bar) sum += rolledOut[bar] ? kWeights[bar] : 0;
  std::array<int, kCurveBarCount> heights{};
  if (sum == 0) return heights;
  // With 100 pixels and all bars out, unit is 14 and the heights are 44, 42 and 14. A negative
  // left gives negative heights, which the caller must clamp.
  const int unit = left / sum;
  bool remainderGiven = false;
  for (int bar = 0; bar < kCurveBarCount; ++bar) {
    heights[bar] = kWeights[bar] * unit;
    if (rolledOut[bar] && !remainderGiven) {
      heights[bar] += left % sum;
      remainderGiven = true;
    }
  }
  return heights;
}

}  // namespace zt
