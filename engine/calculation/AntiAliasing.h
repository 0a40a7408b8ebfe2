#pragma once
// TComputeAntiAliasing: the adaptive anti-aliasing pass of a strip, run over an image already calculated in float
// colours. Output pixel (x, y) is the average of the square between image pixels (x, y) and (x + 1, y + 1): where
// the square's corners differ by more than the threshold, it is split into 2 x 2 or 3 x 3 smaller squares, down
// to the chosen depth, with new samples calculated at sub-pixel positions. The results go to the image's
// post-processing buffer; the strip's area is in output pixels.
//
// Samples shared by neighbouring squares are calculated once: a cache of the current output pixel's samples, whose
// right edge becomes the next pixel's left edge, and a row cache that hands each pixel's bottom edge to the pixel
// below (within 2 MiB). Caches and the weight table live for one pass.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/calculation/Compute.h"

namespace zt {

// Weights [row i][column j] at i * 4 + j, rows and columns 0 .. Subdivisions.
using TAntiAliasingFactorTable = std::array<double, 16>;
TAntiAliasingFactorTable AntiAliasingFactorTable(std::int32_t subdivisions);

inline constexpr std::int32_t kAntiAliasingLineCacheBytes = 2097152;
inline constexpr double kAntiAliasingThresholdScale = 1.3333333333333333;

class TComputeAntiAliasing : public TCompute {
 public:
  // Sub-sample steps per pixel at the finest level: Subdivisions to the power of the clamped depth.
  static std::int32_t PixelSize(const TAntiAliasingSettings& settings);
  // Output columns whose bottom edges the row cache keeps.
  static std::int32_t LineWidth(std::int32_t pixelSize, std::int32_t stripWidth);

 protected:
  using TCompute::TCompute;
  void AntiAliasingPass() override;

 private:
  struct TSample {
    TFloatColor Color;
    bool Valid = false;
  };

  void PrepareCache(std::int32_t x, std::int32_t y);
  TSample& CacheEntry(std::int32_t column, std::int32_t row) { return FPixelColors[row * (FPixelSize + 1) + column]; }
  TFloatColor Sample(std::int32_t x, std::int32_t y);
  bool Similar(const TFloatColor& a, const TFloatColor& b) const;
  TFloatColor AverageSquare(std::int32_t x, std::int32_t y, std::int32_t size);

  TAntiAliasingFactorTable FFactorTable{};
  std::vector<TSample> FLineColors;
  std::int32_t FLineWidth = 0;
  std::vector<TSample> FPixelColors;
  TPoint FPixelOrigin{};
  std::int32_t FPixelSize = 0;
  std::int32_t FSubdivisions = 0;
  double FThreshold = 0;
};

}  // namespace zt
