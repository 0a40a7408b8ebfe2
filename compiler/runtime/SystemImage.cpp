#include "compiler/runtime/SystemImage.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/images/ImageError.h"

namespace zt {

namespace {

// Below this alpha a sample counts as transparent: its colour channels take its neighbour's.
constexpr double kTransparentAlpha = 0.005;

float Single(double value) { return static_cast<float>(value); }

// The control point next to End on the curve from End to the next sample: End itself at a local extremum,
// otherwise pulled along the slope. Before and After are the samples on either side of End.
float InnerControlPoint(float before, float end, float after, bool towardsAfter) {
  const bool monotone = (before < end && end < after) || (before > end && end > after);
  if (!monotone) return end;
  const float d0 = Single(double{end} - before);
  const float d1 = Single(double{after} - end);
  const double pull = double{d0} * d1 / (double{d0} + d1);
  return towardsAfter ? Single(end + pull) : Single(end - pull);
}

// The cubic Bezier curve from Q1 to Q2 at T, its inner control points taken from Q0 and Q3.
float InterpolateChannel(float q0, float q1, float q2, float q3, double t) {
  const float p1 = InnerControlPoint(q0, q1, q2, true);
  const float p2 = InnerControlPoint(q1, q2, q3, false);
  const float c3 = Single(3.0 * p1 - q1 - 3.0 * p2 + q2);
  const float c2 = Single(3.0 * q1 - 6.0 * p1 + 3.0 * p2);
  const float c1 = Single(3.0 * p1 - 3.0 * q1);
  const float t2 = Single(t * t);
  return Single(c3 * t * t2 + double{c2} * t2 + c1 * t + q1);
}

TFloatColor Interpolate(TFloatColor q0, TFloatColor q1, TFloatColor q2, TFloatColor q3, double t) {
  // Transparent samples take their neighbour's colour channels, so that they do not darken the result.
  auto takeColor = [](TFloatColor& to, const TFloatColor& from) {
    to.R = from.R;
    to.G = from.G;
    to.B = from.B;
  };
  if (q1.A < kTransparentAlpha) takeColor(q1, q2);
  if (q2.A < kTransparentAlpha) takeColor(q2, q1);
  if (q0.A < kTransparentAlpha) takeColor(q0, q1);
  if (q3.A < kTransparentAlpha) takeColor(q3, q2);
  return {InterpolateChannel(q0.R, q1.R, q2.R, q3.R, t), InterpolateChannel(q0.G, q1.G, q2.G, q3.G, t),
          InterpolateChannel(q0.B, q1.B, q2.B, q3.B, t), InterpolateChannel(q0.A, q1.A, q2.A, q3.A, t)};
}

}  // namespace

void TSystemImage::Assign(ISystemImage& source) {
  if (&source == this) return;
  SetSize(source.GetWidth(), source.GetHeight());
  if (const TRGBAColor* from = source.GetData()) std::copy_n(from, FData.size(), FData.begin());
}

void TSystemImage::SetSize(std::int32_t width, std::int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == FWidth && height == FHeight) return;
  // Formula code chooses the size: the product is taken in 64 bits and capped like an imported picture's.
  const std::int64_t count = std::int64_t{width} * height;
  if (count > kMaxImagePixels) throw std::bad_alloc();
  std::vector<TRGBAColor> data(static_cast<std::size_t>(count));
  FData.swap(data);
  FWidth = width;
  FHeight = height;
}

TInterfacePtr<ISystemImage> NewSystemImage() { return MakeInterfaced<TSystemImage>(); }

TFloatColor TransparentColor() { return RGBAToFloatColor(ColorToRGBA(0, 0)); }

TFloatColor GetImagePixel(ISystemImage* image, std::int32_t x, std::int32_t y) {
  if (!image || x < 0 || y < 0 || x >= image->GetWidth() || y >= image->GetHeight()) return TransparentColor();
  return RGBAToFloatColor(image->GetData()[static_cast<std::size_t>(y) * image->GetWidth() + x]);
}

void SetImagePixel(ISystemImage& image, std::int32_t x, std::int32_t y, const TFloatColor& color) {
  if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight()) return;
  image.GetData()[static_cast<std::size_t>(y) * image.GetWidth() + x] = FloatColorToRGBA(color);
}

TFloatColor SampleImageColor(ISystemImage* image, double x, double y) {
  const std::int32_t width = image ? image->GetWidth() : 0;
  const std::int32_t height = image ? image->GetHeight() : 0;
  const float px = Single(width * 0.5 * (x + 1));
  const float py = Single(height * 0.5 * (1 - y));
  if (!(px > -1 && px < static_cast<double>(width) + 1 && py > -1 && py < static_cast<double>(height) + 1)) return TransparentColor();
  const auto ix = static_cast<std::int32_t>(std::floor(px));
  const auto iy = static_cast<std::int32_t>(std::floor(py));
  // The fractions are exact in double (not in single below 0).
  const double fx = double{px} - ix;
  const double fy = double{py} - iy;
  TFloatColor rows[4];
  for (std::int32_t r = 0; r < 4; ++r) {
    const std::int32_t row = iy - 1 + r;
    rows[r] = Interpolate(GetImagePixel(image, ix - 1, row), GetImagePixel(image, ix, row),
                          GetImagePixel(image, ix + 1, row), GetImagePixel(image, ix + 2, row), fx);
  }
  return Interpolate(rows[0], rows[1], rows[2], rows[3], fy);
}

}  // namespace zt
