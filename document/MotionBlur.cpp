/*
 * Blurs an image area along per-pixel motion vectors. CalculateMotionBlur interpolates the four
 * corner vectors for a pixel and hands the result to BlurPixel, which walks BlurReach steps to
 * both sides and averages what SamplePixel returns. The image pointer that BlurPixel and
 * SamplePixel read is set by CalculateMotionBlur, so neither works before that.
 */
#include "document/MotionBlur.h"

#include <algorithm>
#include <cmath>

#include "engine/LayerImage.h"

namespace zt {

namespace {

// The longest reach of a blur, as a share of the area's smaller side.
constexpr double kMaxBlurShare = 0.25;
// The blur reaches this many standard deviations, and the deviation is this share of the motion's length.
constexpr double kReachDeviations = 3;
constexpr double kDeviationShare = 0.5;

}  // namespace

double TMotionBlurEngine::MaxBlurSize() const { return std::min(FWidth, FHeight) * kMaxBlurShare; }

std::int32_t TMotionBlurEngine::BlurReach(double length) const {
  // A motion of 10 pixels gives a deviation of 5 and a reach of 15. In an 800 by 600 area the
  // reach stops at 150, and the deviation itself is not capped.
  const double sigma = length * kDeviationShare;
  // Halves to even, as the default rounding mode does.
  return static_cast<std::int32_t>(std::nearbyint(std::min(kReachDeviations * sigma, MaxBlurSize())));
}

void TMotionBlurEngine::CalculateMotionBlur(TLayerImage& image) {
  FImage = &image;
  const TMappingMotionVector& lt = FMotionField[mcLeftTop];
  const TMappingMotionVector& rt = FMotionField[mcRightTop];
  const TMappingMotionVector& rb = FMotionField[mcRightBottom];
  const TMappingMotionVector& lb = FMotionField[mcLeftBottom];
  const std::int32_t total = FWidth * FHeight;
  std::int32_t processed = 0;
  for (std::int32_t y = 0; y < FHeight; ++y) {
    const double v = static_cast<double>(y) / FHeight;
    for (std::int32_t x = 0; x < FWidth; ++x) {
      const double u = static_cast<double>(x) / FWidth;
      const double dx = FMotionBlur * ((1 - v) * ((1 - u) * lt.X + u * rt.X) + v * ((1 - u) * lb.X + u * rb.X));
      const double dy = FMotionBlur * ((1 - v) * ((1 - u) * lt.Y + u * rt.Y) + v * ((1 - u) * lb.Y + u * rb.Y));
      image.SetPostProcessedColor(x, y, BlurPixel(x, y, dx, dy));
      ++processed;
      if (OnProgress) OnProgress(processed, total);
    }
  }
}

TFloatColor TMotionBlurEngine::BlurPixel(std::int32_t x, std::int32_t y, double dx, double dy) const {
  const double length = std::sqrt(dx * dx + dy * dy);
  const double sigma = length * kDeviationShare;
  const std::int32_t n = BlurReach(length);
  TColorAverage sum;
  InitColorAverage(sum, FColorBlendMode);
  AddColorAverageSample(sum, FImage->GetFloatColor(x, y), 1);
  // A motion shorter than about a third of a pixel rounds to no reach. Skipping the block then
  // also avoids dividing by a zero length or deviation.
  if (n > 0) {
    const double k = -1 / (2 * sigma * sigma);
    const double ux = dx / length, uy = dy / length;
    TFloatColor color;
    for (std::int32_t i = 1; i <= n; ++i) {
      // For a motion of 4 pixels the deviation is 2 and k is -1/8, so the second sample weighs
      // exp(-0.5), about 0.61, against 1 for the centre.
      const double w = std::exp(k * i * i);
      if (SamplePixel(x + i * ux, y + i * uy, color)) AddColorAverageSample(sum, color, w);
      if (SamplePixel(x - i * ux, y - i * uy, color)) AddColorAverageSample(sum, color, w);
    }
  }
  return GetColorAverage(sum);
}

bool TMotionBlurEngine::SamplePixel(double fx, double fy, TFloatColor& color) const {
  // The negated test also turns away NaN positions.
  if (!(fx >= 0 && fx <= FWidth - 1 && fy >= 0 && fy <= FHeight - 1)) return false;
  const auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy);
  const double tx = fx - ix, ty = fy - iy;
  // The last column and row take themselves as their neighbours.
  const std::int32_t ix2 = ix == FWidth - 1 ? ix : ix + 1;
  const std::int32_t iy2 = iy == FHeight - 1 ? iy : iy + 1;
  TColorAverage sum;
  InitColorAverage(sum, FColorBlendMode);
  // At (2.25, 5.5) the four weights are 0.375, 0.125, 0.375 and 0.125.
  AddColorAverageSample(sum, FImage->GetFloatColor(ix, iy), (1 - ty) * (1 - tx));
  AddColorAverageSample(sum, FImage->GetFloatColor(ix2, iy), (1 - ty) * tx);
  AddColorAverageSample(sum, FImage->GetFloatColor(ix, iy2), ty * (1 - tx));
  AddColorAverageSample(sum, FImage->GetFloatColor(ix2, iy2), ty * tx);
  color = GetColorAverage(sum);
  return true;
}

}  // namespace zt
