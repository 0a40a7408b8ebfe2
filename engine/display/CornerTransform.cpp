#include "engine/display/CornerTransform.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/LayerImage.h"

namespace zt {

namespace {

// A row lies inside the corners when it is not above the first or at or below the last (by this margin).
constexpr double kRowMargin = 1e-9;
// Corners whose rows lie this close are ordered by column.
constexpr double kSameRow = 1e-4;
constexpr int kSortPasses = 4;
constexpr double kFixedOne = 4294967296.0;  // 2^32
// Output columns beyond this are as good as infinitely far.
constexpr double kFarColumn = 1e9;

// The fractional part of V as a 32-bit fixed-point fraction.
std::uint32_t Fraction(double v) { return static_cast<std::uint32_t>((v - std::floor(v)) * kFixedOne); }

// Steps through source pixels along a line of the output in 32.32 fixed point: the whole part of each step moves
// at once, the fractions add up in accumulators whose carries move one pixel further. For a negative step the
// accumulator runs complemented, so that its carry means crossing the lower pixel edge.
class TSourceWalk {
 public:
  TSourceWalk(double fx, double fy, double dsx, double dsy)
      : FX(static_cast<std::int32_t>(std::floor(fx))),
        FY(static_cast<std::int32_t>(std::floor(fy))),
        FStepX(Axis(fx, dsx)),
        FStepY(Axis(fy, dsy)) {}

  std::int32_t X() const { return FX; }
  std::int32_t Y() const { return FY; }
  void Step() {
    FX += FStepX.Whole;
    FY += FStepY.Whole;
    FX += FStepX.Advance();
    FY += FStepY.Advance();
  }

 private:
  struct TAxis {
    std::int32_t Whole = 0;
    std::int32_t Direction = 1;
    std::uint32_t Increment = 0;
    std::uint32_t Accumulator = 0;
    // The carry of one step's fraction: 0 or Direction.
    std::int32_t Advance() {
      const std::uint32_t sum = Accumulator + Increment;
      const bool carry = sum < Accumulator;
      Accumulator = sum;
      return carry ? Direction : 0;
    }
  };
  static TAxis Axis(double start, double step) {
    TAxis a;
    a.Whole = static_cast<std::int32_t>(std::trunc(step));
    a.Direction = step < 0 ? -1 : 1;
    a.Increment = Fraction(std::fabs(step));
    a.Accumulator = Fraction(start);
    if (step < 0) a.Accumulator = ~a.Accumulator;
    return a;
  }

  std::int32_t FX;
  std::int32_t FY;
  TAxis FStepX;
  TAxis FStepY;
};

// Calls Draw(Read, Empty) with a reader of the image's pixels, clamped into the image, and the value of an empty
// pixel: as colours, or with Native in the image's own pixel format. The pixels are read as whole words, as the
// worker threads write them while the display draws.
template <bool Native, typename TDraw>
void WithPixelReader(const TLayerImage& image, TDraw draw) {
  const std::int32_t w = image.Width(), h = image.Height();
  const auto cx = [w](std::int32_t x) { return std::clamp(x, 0, w - 1); };
  const auto cy = [h](std::int32_t y) { return std::clamp(y, 0, h - 1); };
  const TConvertTable* table = image.Table();
  const TRGBAColor emptyColor = table ? (*table)[kEmptyIndex] : TRGBAColor{};
  switch (image.Format()) {
    case TLayerImageFormat::lfIndex: {
      const auto index = [&](std::int32_t x, std::int32_t y) { return image.GetIndex(cx(x), cy(y)); };
      if constexpr (Native)
        draw(index, static_cast<std::uint16_t>(kEmptyIndex));
      else
        draw([&](std::int32_t x, std::int32_t y) { return table ? (*table)[index(x, y)] : TRGBAColor{}; }, emptyColor);
      break;
    }
    case TLayerImageFormat::lfColor:
      draw([&](std::int32_t x, std::int32_t y) { return image.GetColor(cx(x), cy(y)); }, emptyColor);
      break;
    case TLayerImageFormat::lfFloatColor: {
      const auto color = [&](std::int32_t x, std::int32_t y) { return image.GetFloatColor(cx(x), cy(y)); };
      if constexpr (Native)
        draw(color, RGBAToFloatColor(emptyColor));
      else
        draw([&](std::int32_t x, std::int32_t y) { return FloatColorToRGBA(color(x, y)); }, emptyColor);
      break;
    }
  }
}

// A + (B - A) at row Y of the edge from P to Q.
double Along(const TUpdatePoint& p, const TUpdatePoint& q, double y, double a, double b) {
  return q.Y == p.Y ? a : a + (y - p.Y) / (q.Y - p.Y) * (b - a);
}

// One side of the mapped picture at a row: the output column and the source pixel there.
struct TEdgePoint {
  double X, SourceX, SourceY;
};

// The edge from the top corner to End, or, once the row has passed End, from End to the bottom corner.
TEdgePoint EdgeAt(const TUpdateCorners& c, int end, double y, std::int32_t sourceWidth, std::int32_t sourceHeight) {
  const bool lower = y > c[end].Y - kRowMargin && y < c[3].Y - kRowMargin;
  const TUpdatePoint& p = lower ? c[end] : c[0];
  const TUpdatePoint& q = lower ? c[3] : c[end];
  return {Along(p, q, y, p.X, q.X),
          std::clamp(Along(p, q, y, p.OrgX, q.OrgX), 0.0, static_cast<double>(sourceWidth - 1)),
          std::clamp(Along(p, q, y, p.OrgY, q.OrgY), 0.0, static_cast<double>(sourceHeight - 1))};
}

bool Finite(const TEdgePoint& p) { return std::isfinite(p.X) && std::isfinite(p.SourceX) && std::isfinite(p.SourceY); }

std::int32_t RoundColumn(double x) {
  // Halves to even, as the default rounding mode does.
  return static_cast<std::int32_t>(std::nearbyint(std::clamp(x, -kFarColumn, kFarColumn)));
}

// The mapped pixels of row Y between the picture's edges; what lies outside is left as it is. One routine for
// every pixel kind: colours from index or colour images, and indices, colours or float colours as they are.
template <typename TRead, typename TPixel>
void MapRow(const TUpdateCorners& c, const TLayerImage& image, TRead read, std::int32_t y, TPixel* line,
            std::int32_t viewWidth, std::int32_t count, bool fast) {
  const double row = y;
  if (!(row > c[0].Y - kRowMargin && row < c[3].Y - kRowMargin)) return;
  const double dx = c[1].X - c[0].X, dy = c[1].Y - c[0].Y;
  const double cross = ((c[0].Y - c[2].Y) * dx - (c[0].X - c[2].X) * dy) / (dx * dx + dy * dy);
  const int leftEnd = cross > 0 ? 1 : 2;
  const TEdgePoint left = EdgeAt(c, leftEnd, row, image.Width(), image.Height());
  const TEdgePoint right = EdgeAt(c, 3 - leftEnd, row, image.Width(), image.Height());
  if (!Finite(left) || !Finite(right)) return;
  std::int32_t xl = RoundColumn(left.X), xr = RoundColumn(right.X);
  if (!(xl < viewWidth && xr >= 0 && xr >= xl)) return;
  std::int32_t x0 = std::clamp(xl, 0, viewWidth - 1), x1 = std::clamp(xr, 0, viewWidth - 1);
  if (fast) xl /= 2, xr /= 2, x0 /= 2, x1 /= 2;
  x1 = std::min(x1, count - 1);
  const double dsx = xr == xl ? 0 : (right.SourceX - left.SourceX) / (xr - xl);
  const double dsy = xr == xl ? 0 : (right.SourceY - left.SourceY) / (xr - xl);
  TSourceWalk walk(left.SourceX + dsx * (x0 - xl) + 0.5, left.SourceY + dsy * (x0 - xl) + 0.5, dsx, dsy);
  for (std::int32_t x = x0; x <= x1; ++x, walk.Step()) line[x] = read(walk.X(), walk.Y());
}

}  // namespace

TUpdateCorners ComputeUpdateCorners(const TAnimatedCorners& corners, std::int32_t viewWidth, std::int32_t viewHeight,
                                    std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t scale) {
  const TCornerTransform t = corners.Extract();
  const double a = corners.AspectRatio();
  const double skew = std::clamp(t.SkewAngle, -kMaxUpdateSkew, kMaxUpdateSkew);
  const double hw = a / 2 * t.Magnification, hh = t.Magnification / 2, sk = hh * std::tan(skew);
  const double px = 1.0 / (static_cast<double>(scale) * viewHeight);
  const double cx = a / 2 + t.CenterX, cy = t.CenterY + 0.5;
  const double s = t.StretchFactor;
  const std::int32_t lastX = sourceWidth - 1, lastY = sourceHeight - 1;
  const struct {
    double A, B;
    std::int32_t OrgX, OrgY;
  } local[4] = {{s * -(hw + sk), -hh, 0, 0},
                {s * (hw - px - sk), -hh, lastX, 0},
                {s * (sk - hw), hh - px, 0, lastY},
                {s * (hw - px + sk), hh - px, lastX, lastY}};
  const double cosA = std::cos(t.Angle), sinA = std::sin(t.Angle);
  TUpdateCorners result;
  for (int i = 0; i < 4; ++i) {
    result[i].X = static_cast<double>(scale) * viewWidth * (cx + cosA * local[i].A - sinA * local[i].B) / a;
    result[i].Y = static_cast<double>(scale) * viewHeight * (cy + cosA * local[i].B + sinA * local[i].A);
    result[i].OrgX = local[i].OrgX;
    result[i].OrgY = local[i].OrgY;
  }
  return result;
}

void SortUpdateCorners(TUpdateCorners& corners) {
  const auto after = [](const TUpdatePoint& p, const TUpdatePoint& q) {
    return std::fabs(p.Y - q.Y) < kSameRow ? p.X > q.X : p.Y > q.Y;
  };
  for (int pass = 0; pass < kSortPasses; ++pass)
    for (std::size_t i = 0; i + 1 < corners.size(); ++i)
      if (after(corners[i], corners[i + 1])) std::swap(corners[i], corners[i + 1]);
}

void TransformLine(const TUpdateCorners& corners, const TLayerImage& image, std::int32_t y, void* line,
                   std::int32_t viewWidth, std::int32_t viewHeight, TAnimatedUpdateAction action, bool animated) {
  if (action == TAnimatedUpdateAction::uaUpdateIndex) {
    WithPixelReader<true>(image, [&](auto read, auto empty) {
      auto* pixels = static_cast<decltype(empty)*>(line);
      std::fill_n(pixels, std::max(image.Width(), 0), empty);
      if (image.Height() > 0) MapRow(corners, image, read, y, pixels, image.Width(), image.Width(), false);
    });
    return;
  }
  const bool fast = action == TAnimatedUpdateAction::uaUpdateFast;
  const std::int32_t count = std::max(fast ? viewWidth / 2 : viewWidth, 0);
  auto* colors = static_cast<TRGBAColor*>(line);
  WithPixelReader<false>(image, [&](auto read, TRGBAColor empty) {
    std::fill_n(colors, count, empty);
    if (image.Width() <= 0 || image.Height() <= 0 || viewHeight <= 0) return;
    if (animated) {
      MapRow(corners, image, read, y, colors, viewWidth, count, fast);
      return;
    }
    // The layer's own row, scaled nearest-neighbour from column 0 when its size differs from the view's.
    const auto sourceRow = static_cast<std::int32_t>(static_cast<std::int64_t>(y) * image.Height() / viewHeight);
    const double step = static_cast<double>(image.Width()) / viewWidth * (fast ? 2 : 1);
    TSourceWalk walk(0, sourceRow, step, 0);
    for (std::int32_t x = 0; x < count; ++x, walk.Step()) colors[x] = read(walk.X(), walk.Y());
  });
}

}  // namespace zt
