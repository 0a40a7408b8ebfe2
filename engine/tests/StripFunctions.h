#pragma once
// Functions of the position that strips of the tests calculate instead of a layer. The colour pattern is also
// written in tests/data/antialiasing_model.py: keep the two alike.

#include <cmath>
#include <cstdint>

#include "foundation/Color.h"
#include "layers/ConvertTable.h"

namespace zt::testing {

// Rectangles at least 16 pixels across on a background: nothing thin for guessing to miss.
inline std::int32_t RectanglesIndex(std::int32_t x, std::int32_t y) {
  if (x >= 21 && x < 45 && y >= 7 && y < 30) return 1000;
  if (x >= 50 && x < 90 && y >= 33 && y < 52) return 2000;
  if (x >= 3 && x < 70 && y >= 40 && y < 61) return 3000;
  return kInsideSolidIndex;
}

// Every pixel its own index.
inline std::int32_t DistinctIndex(std::int32_t x, std::int32_t y) { return (y * 331 + x) % 51200; }

inline std::int32_t InsideIndex(std::int32_t, std::int32_t) { return kInsideSolidIndex; }

// A disc over diagonal bands, in four colours whose channels are exact in single precision.
inline TFloatColor PatternColor(double x, double y) {
  static constexpr TFloatColor kPalette[4] = {
      {1.0f, 0.5f, 0.25f, 1.0f}, {0.0f, 0.25f, 0.75f, 1.0f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.125f, 1.0f, 0.0f, 0.75f}};
  const double dx = x - 6.3, dy = y - 4.2;
  if (dx * dx + dy * dy < 10.5) return kPalette[0];
  const auto band = static_cast<std::int64_t>(std::floor(x * 0.37 + y * 0.61));
  return kPalette[1 + band % 3];
}

}  // namespace zt::testing
