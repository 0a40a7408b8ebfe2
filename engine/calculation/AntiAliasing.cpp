/*
 * Smooths a strip pixel by pixel, working in sub-sample coordinates where each output pixel spans
 * FPixelSize steps. AntiAliasingPass sets up the sizes and caches, PrepareCache fills in what is
 * known of a pixel, and AverageSquare splits it recursively, drawing samples through Sample. The
 * caches rely on pixels being visited left to right and top to bottom.
 */
#include "engine/calculation/AntiAliasing.h"

#include <algorithm>
#include <cmath>

#include "engine/LayerImage.h"

namespace zt {
namespace {

constexpr double kWeightFalloff = 1.953;
constexpr double kWeightScale = 0.918;
constexpr double kMaxWeight = 10;

}  // namespace

// The weight falls with the distance from the centre of the square. For 2 subdivisions the centre
// gets 0.918, the middle of an edge about 0.50 and a corner about 0.25.
TAntiAliasingFactorTable AntiAliasingFactorTable(std::int32_t subdivisions) {
  TAntiAliasingFactorTable table{};
  for (std::int32_t i = 0; i <= subdivisions; ++i) {
    for (std::int32_t j = 0; j <= subdivisions; ++j) {
      const double a = static_cast<double>(j) / subdivisions - 0.5;
      const double b = static_cast<double>(i) / subdivisions - 0.5;
      const double d = std::sqrt(a * a + b * b);
      const double weight =
          (1 - (1 - std::exp(-kWeightFalloff * d * d)) / (1 - std::exp(-kWeightFalloff))) * kWeightScale;
      // The row stride is 4 for either subdivision, so with 2 the fourth row and column stay 0.
      table[i * 4 + j] = std::clamp(weight, 0.0, kMaxWeight);
    }
  }
  return table;
}

std::int32_t TComputeAntiAliasing::PixelSize(const TAntiAliasingSettings& settings) {
  const std::int32_t subdivisions = settings.Subdivisions() == TAntiAliasingSubdivisions::aa2x2 ? 2 : 3;
  const std::int32_t depth =
      std::clamp(settings.Depth(), TAntiAliasingSettings::kMinDepth, TAntiAliasingSettings::kMaxDepth);
  // 3 x 3 at depth 2 gives 9.
  std::int32_t size = 1;
  for (std::int32_t i = 0; i < depth; ++i) size *= subdivisions;
  return size;
}

std::int32_t TComputeAntiAliasing::LineWidth(std::int32_t pixelSize, std::int32_t stripWidth) {
  return std::min(kAntiAliasingLineCacheBytes / (pixelSize * static_cast<std::int32_t>(sizeof(TFloatColor))),
                  stripWidth);
}

void TComputeAntiAliasing::AntiAliasingPass() {
  FLastPass = 0;
  FSubdivisions = AntiAliasing().Subdivisions() == TAntiAliasingSubdivisions::aa2x2 ? 2 : 3;
  FPixelSize = PixelSize(AntiAliasing());
  FThreshold = AntiAliasing().Threshold() * kAntiAliasingThresholdScale;
  FFactorTable = AntiAliasingFactorTable(FSubdivisions);
  const std::int32_t p = FPixelSize;
  FLineWidth = LineWidth(p, FArea.Right - FArea.Left);
  // Freed on every way out of the pass.
  struct TCaches {
    std::vector<TSample>& Line;
    std::vector<TSample>& Pixel;
    ~TCaches() {
      Line = {};
      Pixel = {};
    }
  } caches{FLineColors, FPixelColors};
  FLineColors.assign(static_cast<std::size_t>(FLineWidth) * p, TSample{});
  FPixelColors.assign(static_cast<std::size_t>(p + 1) * (p + 1), TSample{});

  TLayerImage& image = Image();
  const TPoint start = TakeStart();
  for (std::int32_t y = start.Y; y < FArea.Bottom; ++y) {
    // The right edge still belongs to the last pixel of the previous row; PrepareCache would take
    // it for this row's left edge.
    for (std::int32_t i = 1; i < p; ++i) CacheEntry(p, i).Valid = false;
    for (std::int32_t x = y == start.Y ? start.X : FArea.Left; x < FArea.Right; ++x) {
      PrepareCache(x, y);
      image.SetPostProcessedColor(x, y, AverageSquare(x * p, y * p, p));
      if (!Terminated()) Statistics().ReportAntiAliasedPixel();
      const std::int32_t offset = x - FArea.Left;
      if (offset < FLineWidth) {
        // The Valid flags go along, so samples never needed here are calculated below only on
        // demand. This replaces the top edge, which PrepareCache has already read.
        for (std::int32_t i = 1; i < p; ++i) FLineColors[static_cast<std::size_t>(offset) * p + i] = CacheEntry(i, p);
      }
      if (StopAt({x, y})) return;
    }
  }
}

void TComputeAntiAliasing::PrepareCache(std::int32_t x, std::int32_t y) {
  const std::int32_t p = FPixelSize;
  const TLayerImage& image = Image();
  CacheEntry(0, 0) = {image.GetFloatColor(x, y), true};
  CacheEntry(p, 0) = {image.GetFloatColor(x + 1, y), true};
  CacheEntry(0, p) = {image.GetFloatColor(x, y + 1), true};
  CacheEntry(p, p) = {image.GetFloatColor(x + 1, y + 1), true};
  const std::int32_t offset = x - FArea.Left;
  for (std::int32_t i = 1; i < p; ++i) {
    CacheEntry(i, 0) = offset < FLineWidth ? FLineColors[static_cast<std::size_t>(offset) * p + i] : TSample{};
    CacheEntry(i, p).Valid = false;
  }
  for (std::int32_t i = 1; i < p; ++i) {
    // The copy has to come before the loop that invalidates column p.
    CacheEntry(0, i) = CacheEntry(p, i);
    for (std::int32_t j = 1; j <= p; ++j) CacheEntry(j, i).Valid = false;
  }
  FPixelOrigin = {x * p, y * p};
}

TFloatColor TComputeAntiAliasing::Sample(std::int32_t x, std::int32_t y) {
  TSample& entry = CacheEntry(x - FPixelOrigin.X, y - FPixelOrigin.Y);
  // Calculated on first use, so a square with similar corners costs nothing extra.
  if (!entry.Valid) entry = {ComputeSample(x, y, FPixelSize, FPixelSize), true};
  return entry.Color;
}

// The comparison is strict: with a threshold of 0 even equal colours differ, and each square is
// split down to size 1.
bool TComputeAntiAliasing::Similar(const TFloatColor& a, const TFloatColor& b) const {
  return std::fabs(a.R - b.R) + std::fabs(a.G - b.G) + std::fabs(a.B - b.B) + std::fabs(a.A - b.A) < FThreshold;
}

// The size is a power of the subdivisions, so the division is exact: 9, 3, 1. For 2 x 2 the grid
// has nine points: four stand for the averages of the smaller squares, the five on the right and
// bottom border are single samples.
TFloatColor TComputeAntiAliasing::AverageSquare(std::int32_t x, std::int32_t y, std::int32_t size) {
  const TFloatColor c00 = Sample(x, y);
  const TFloatColor c10 = Sample(x + size, y);
  const TFloatColor c01 = Sample(x, y + size);
  const TFloatColor c11 = Sample(x + size, y + size);
  TColorAverage sum;
  InitColorAverage(sum, ColorBlendMode());
  if (size != 1 && !(Similar(c00, c10) && Similar(c00, c01) && Similar(c00, c11))) {
    const std::int32_t s = FSubdivisions;
    const std::int32_t sub = size / s;
    for (std::int32_t i = 0; i <= s; ++i) {
      for (std::int32_t j = 0; j <= s; ++j) {
        const std::int32_t px = x + j * sub, py = y + i * sub;
        AddColorAverageSample(sum, i < s && j < s ? AverageSquare(px, py, sub) : Sample(px, py),
                              FFactorTable[i * 4 + j]);
      }
    }
  } else {
    for (const TFloatColor& c : {c00, c10, c01, c11}) AddColorAverageSample(sum, c, 1);
  }
  return GetColorAverage(sum);
}

}  // namespace zt
