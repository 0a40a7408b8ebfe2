#include "foundation/images/PreviewBitmap.h"

#include <cmath>
#include <vector>

namespace zt {

namespace {

// Samples per preview pixel along each axis.
constexpr int kSamples = 3;
// Weight of each sample in the linear-light average.
constexpr std::int32_t kSampleWeight = 255;
// Side of a checkerboard square, a power of two.
constexpr std::int32_t kCheckerSquare = 4;

// The source positions (rows or columns) that preview position i samples: round((3i + k - 1) * step) for
// k = 0..2, to nearest with ties to even; -1 for one outside the source.
void SamplePositions(std::int32_t previewSize, std::int32_t sourceSize, std::vector<std::int32_t>& positions) {
  const double step = static_cast<double>(sourceSize) / (static_cast<double>(kSamples) * previewSize);
  positions.resize(static_cast<std::size_t>(previewSize) * kSamples);
  for (std::size_t n = 0; n < positions.size(); ++n) {
    // nearbyint rounds ties to even in the default rounding mode.
    const double p = std::nearbyint((static_cast<double>(n) - 1) * step);
    positions[n] = (p >= 0 && p < sourceSize) ? static_cast<std::int32_t>(p) : -1;
  }
}

}  // namespace

void TPreviewBitmap::UpdatePreview() {
  const std::int32_t width = Width();
  const std::int32_t height = Height();
  if (width == 0 || height == 0) return;
  std::int32_t sourceWidth = 0;
  std::int32_t sourceHeight = 0;
  GetSourceSize(sourceWidth, sourceHeight);

  // Row and column sample positions are the same for every pixel of a column or row, so work them out once.
  std::vector<std::int32_t> rows;
  std::vector<std::int32_t> columns;
  SamplePositions(height, sourceHeight, rows);
  SamplePositions(width, sourceWidth, columns);

  for (std::int32_t i = 0; i < height; ++i) {
    TRGBAColor* line = ScanLine(i);
    for (std::int32_t j = 0; j < width; ++j) {
      TRGBAAverage sum;
      InitRGBAAverage(sum, TColorBlendMode::cbTransparent);
      for (int k = 0; k < kSamples; ++k) {
        const std::int32_t y = rows[static_cast<std::size_t>(i) * kSamples + k];
        if (y < 0) continue;
        for (int m = 0; m < kSamples; ++m) {
          const std::int32_t x = columns[static_cast<std::size_t>(j) * kSamples + m];
          if (x >= 0) AddRGBAAverageSample(sum, GetSourcePixel(x, y), kSampleWeight);
        }
      }
      TRGBAColor color = GetRGBAAverage(sum);
      if (color.A < 255) {
        const bool dark = (((i & kCheckerSquare) + j) & kCheckerSquare) != 0;
        color = BlendRGBA(color, GrayToRGBA(dark ? kCheckerDark : kCheckerLight, 255));
        color.A = 255;  // the preview is drawn as an opaque bitmap
      }
      line[j] = color;
    }
  }
}

}  // namespace zt
