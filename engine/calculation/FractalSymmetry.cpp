#include "engine/calculation/FractalSymmetry.h"

#include <algorithm>

#include "engine/LayerImage.h"
#include "layers/Mapping.h"
#include "values/HugeFloatMath.h"

namespace zt {

namespace {

// Axis positions and the rows and columns mirrored about them are 64-bit: 2a - j stays exact for any a near the
// image. A rectangle is made of them only once they are clamped into the full rectangle.
std::int64_t EnsureRange(std::int64_t value, std::int64_t low, std::int64_t high) {
  return std::clamp(value, low, std::max(low, high));
}

TRect MakeRect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
  if (right <= left || bottom <= top) return {};
  return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right),
          static_cast<std::int32_t>(bottom)};
}

}  // namespace

TFractalSymmetry::TFractalSymmetry(TMapping& mapping, TLayerImage& image) : FMapping(mapping), FImage(image) {}

void TFractalSymmetry::GetCalculateRects(const TRect& fullRect, TRect& r1, TRect& r2) {
  FApplying = false;
  Evaluate(fullRect);
  r1 = FCalcRects[0];
  r2 = FCalcRects[1];
}

void TFractalSymmetry::ApplySymmetry(const TRect& fullRect, TRect& r1, TRect& r2) {
  FApplying = true;
  Evaluate(fullRect);
  r1 = FRedrawRects[0];
  r2 = FRedrawRects[1];
}

void TFractalSymmetry::Evaluate(const TRect& fullRect) {
  FCalcRects = {fullRect, TRect{}};
  FRedrawRects = {};
  switch (FSymmetry) {
    case syXAxis: XAxis(fullRect); break;
    case syYAxis: YAxis(fullRect); break;
    case syXYAxis: XYAxis(fullRect); break;
    case syOrigin: Origin(fullRect); break;
    default: break;
  }
}

// ---- axes ----

bool TFractalSymmetry::ImaginaryAxisCrosses(const TRect& r) {
  TComplexValue left, right;
  FMapping.GetPixelCoordinates(r.Left, 0, left);
  FMapping.GetPixelCoordinates(r.Right - 1, 0, right);
  return left.RealFloat() < 0 && right.RealFloat() > 0;
}

bool TFractalSymmetry::RealAxisCrosses(const TRect& r) {
  TComplexValue top, bottom;
  FMapping.GetPixelCoordinates(0, r.Top, top);
  FMapping.GetPixelCoordinates(0, r.Bottom - 1, bottom);
  return top.ImagFloat() > 0 && bottom.ImagFloat() < 0;
}

// Far from an axis the quotient leaves every integer range and Round saturates: that is why the positions are asked
// only after the axis test, and why they are 64-bit from there on.
std::int64_t TFractalSymmetry::PixelsFromCenter(const std::string& coordinate, bool horizontal) {
  const int decimals = MagnificationDecimals(FMapping.Magnification().Float());
  THugeFloatMath quotient(decimals);
  SetLocationText(quotient, coordinate);
  THugeFloatMath pixelDist(decimals);
  pixelDist.SetFloat(FMapping.PixelDist());
  quotient.Divide(pixelDist);
  if (horizontal) {
    // The stretch widens the image: a column spans the pixel distance divided by it.
    THugeFloatMath stretch(decimals);
    SetLocationText(stretch, FMapping.Stretch().Value());
    quotient.Multiply(stretch);
  }
  return quotient.Round();
}

std::int64_t TFractalSymmetry::AxisColumn() {
  return std::int64_t{FImage.HalfWidth()} - PixelsFromCenter(FMapping.Center().RealValue(), true);
}

std::int64_t TFractalSymmetry::AxisRow() {
  return std::int64_t{FImage.HalfHeight()} + PixelsFromCenter(FMapping.Center().ImagValue(), false);
}

// ---- mirroring ----

void TFractalSymmetry::CopyReversed(std::int64_t sourceRow, std::int64_t from, std::int64_t count, std::int64_t row,
                                    std::int64_t to) {
  // Rows and columns outside the image are never touched, whatever the axes' rounding made of them.
  const auto inside = [](std::int64_t first, std::int64_t n, std::int64_t size) {
    return first >= 0 && n >= 0 && first + n <= size;
  };
  if (count <= 0 || !inside(sourceRow, 1, FImage.Height()) || !inside(row, 1, FImage.Height()) ||
      !inside(from, count, FImage.Width()) || !inside(to, count, FImage.Width())) {
    return;
  }
  FImage.GetLine(static_cast<std::int32_t>(from), static_cast<std::int32_t>(sourceRow),
                 static_cast<std::int32_t>(count));
  FImage.ReverseLine();
  FImage.PutLine(static_cast<std::int32_t>(to), static_cast<std::int32_t>(row));
}

bool TFractalSymmetry::MirrorRows(const TRect& r, TRect& calculate, TRect& redraw) {
  if (!RealAxisCrosses(r)) return false;
  const std::int64_t a = AxisRow();
  const std::int64_t e = EnsureRange(a + 1, r.Top, r.Bottom);
  const bool upper = (std::int64_t{r.Top} + r.Bottom) / 2 < e;
  const std::int64_t first = upper ? e : r.Top;
  const std::int64_t last = upper ? r.Bottom : EnsureRange(a, r.Top, r.Bottom);
  calculate = upper ? MakeRect(r.Left, r.Top, r.Right, e) : MakeRect(r.Left, e - 1, r.Right, r.Bottom);
  redraw = MakeRect(r.Left, first, r.Right, last);
  if (FApplying) {
    // Row j becomes a copy of row 2a - j.
    for (std::int64_t j = first; j < last; ++j) {
      const std::int64_t source = 2 * a - j;
      if (source < r.Top || source >= r.Bottom) continue;
      FImage.GetLine(r.Left, static_cast<std::int32_t>(source), r.Right - r.Left);
      FImage.PutLine(r.Left, static_cast<std::int32_t>(j));
    }
  }
  return true;
}

void TFractalSymmetry::XAxis(const TRect& r) {
  TRect calculate, redraw;
  if (!MirrorRows(r, calculate, redraw)) return;
  FCalcRects[0] = calculate;
  FRedrawRects[0] = redraw;
}

void TFractalSymmetry::YAxis(const TRect& r) {
  if (!ImaginaryAxisCrosses(r)) return;
  const std::int64_t c = AxisColumn();
  const std::int64_t e = EnsureRange(c + 1, r.Left, r.Right);
  if ((std::int64_t{r.Left} + r.Right) / 2 < e) {
    // The left part is calculated: column m + k takes column 2c - (m + k).
    const std::int64_t m = e;
    FCalcRects[0] = MakeRect(r.Left, r.Top, m, r.Bottom);
    if (!FApplying) return;
    for (std::int64_t row = r.Top; row < r.Bottom; ++row) CopyReversed(row, 2 * m - r.Right - 1, r.Right - m, row, m);
    FRedrawRects[0] = MakeRect(m, r.Top, r.Right, r.Bottom);
  } else {
    const std::int64_t axis = e - 1;
    FCalcRects[0] = MakeRect(axis, r.Top, r.Right, r.Bottom);
    if (!FApplying) return;
    for (std::int64_t row = r.Top; row < r.Bottom; ++row) CopyReversed(row, axis + 1, axis - r.Left, row, r.Left);
    FRedrawRects[0] = MakeRect(r.Left, r.Top, axis, r.Bottom);
  }
}

void TFractalSymmetry::XYAxis(const TRect& r) {
  if (!ImaginaryAxisCrosses(r)) {
    XAxis(r);
    return;
  }
  const std::int64_t b = EnsureRange(AxisColumn() + 1, r.Left, r.Right);
  const bool left = (std::int64_t{r.Left} + r.Right) / 2 < b;
  const TRect half = left ? MakeRect(r.Left, r.Top, b, r.Bottom) : MakeRect(b - 1, r.Top, r.Right, r.Bottom);
  // Without the real axis in the half the whole image is calculated, and the half still mirrored over.
  TRect calculate, redraw;
  if (MirrorRows(half, calculate, redraw)) {
    FCalcRects[0] = calculate;
    FRedrawRects[0] = redraw;
  }
  if (!FApplying) return;
  if (left) {
    for (std::int64_t row = r.Top; row < r.Bottom; ++row) {
      CopyReversed(row, 2 * std::int64_t{half.Right} - r.Right - 1, r.Right - half.Right, row, half.Right);
    }
    FRedrawRects[1] = MakeRect(half.Right, r.Top, r.Right, r.Bottom);
  } else {
    for (std::int64_t row = r.Top; row < r.Bottom; ++row) {
      CopyReversed(row, std::int64_t{half.Left} + 1, half.Left - r.Left, row, r.Left);
    }
    FRedrawRects[1] = MakeRect(r.Left, r.Top, half.Left, r.Bottom);
  }
}

void TFractalSymmetry::Origin(const TRect& r) {
  if (!ImaginaryAxisCrosses(r) || !RealAxisCrosses(r)) return;
  const std::int64_t a = AxisRow(), c = AxisColumn();
  const std::int64_t b = EnsureRange(a + 1, r.Top, r.Bottom);
  std::int64_t otherTop = r.Top, otherBottom = b - 1;
  if ((std::int64_t{r.Top} + r.Bottom) / 2 < b) {
    FCalcRects[0] = MakeRect(r.Left, r.Top, r.Right, b);
    otherTop = b;
    otherBottom = r.Bottom;
  } else {
    FCalcRects[0] = MakeRect(r.Left, b - 1, r.Right, r.Bottom);
  }
  // The columns of the other rows whose point image lies outside the image are calculated too.
  const bool atRight = c < (std::int64_t{r.Left} + r.Right) / 2;
  const std::int64_t left = atRight ? EnsureRange(2 * c - r.Left + 1, r.Left, r.Right - 1) : r.Left;
  const std::int64_t right = atRight ? r.Right : EnsureRange(2 * c - r.Right + 1, r.Left + 1, r.Right);
  FCalcRects[1] = MakeRect(left, otherTop, right, otherBottom);
  if (!FApplying) return;
  for (std::int64_t row = otherTop; row < otherBottom; ++row) {
    // Pixel x of the row takes pixel 2c - x of row 2a - row.
    if (atRight) {
      CopyReversed(2 * a - row, 2 * c - left + 1, left - r.Left, row, r.Left);
    } else {
      CopyReversed(2 * a - row, 2 * c - r.Right + 1, r.Right - right, row, right);
    }
  }
  FRedrawRects[0] = atRight ? MakeRect(r.Left, otherTop, left, otherBottom) : MakeRect(right, otherTop, r.Right, otherBottom);
}

}  // namespace zt
