#include "document/RenderDither.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zt {

namespace {

constexpr std::int32_t kLevels = 4080;  // 255 steps of 16 thresholds

constexpr std::uint8_t kBayerMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// [i][j][k]: k div 16, plus 1 when k mod 16 exceeds the matrix's row j, column i.
using TDitherTable = std::array<std::array<std::array<std::uint8_t, kLevels + 1>, 4>, 4>;

const TDitherTable& DitherTable() {
  static const TDitherTable table = [] {
    TDitherTable t{};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k <= kLevels; ++k)
          t[i][j][k] = static_cast<std::uint8_t>(k / 16 + (k % 16 > kBayerMatrix[j][i] ? 1 : 0));
    return t;
  }();
  return table;
}

}  // namespace

namespace {

// 1.5 x 2^23: a float in 0 .. 2^22 with this added has no bits below its units, so adding it and taking it away
// again rounds to an integer, halves to even in the default rounding mode, as std::nearbyint does (without a call
// into the library: this runs four times a pixel).
constexpr float kRoundingBias = 12582912.0f;

// The level of Value, rounded to the nearest, halves to even; NaN counts as 0.
std::size_t Level(float value) {
  const float scaled = value * static_cast<float>(kLevels);
  if (!(scaled > 0)) return 0;
  const float clamped = std::min(scaled, static_cast<float>(kLevels));
  return static_cast<std::size_t>((clamped + kRoundingBias) - kRoundingBias);
}

}  // namespace

std::uint8_t DitherValue(std::int32_t x, std::int32_t y, float value) {
  return DitherTable()[static_cast<std::size_t>(y & 3)][static_cast<std::size_t>(x & 3)][Level(value)];
}

void DitherLine(const TFloatColor* source, std::uint8_t* dest, std::int32_t count, std::int32_t y) {
  const auto& row = DitherTable()[static_cast<std::size_t>(y & 3)];
  for (std::int32_t x = 0; x < count; ++x, dest += 4) {
    const TFloatColor& c = source[x];
    const auto& levels = row[static_cast<std::size_t>(x & 3)];
    dest[0] = levels[Level(c.B)];
    dest[1] = levels[Level(c.G)];
    dest[2] = levels[Level(c.R)];
    dest[3] = levels[Level(c.A)];
  }
}

}  // namespace zt
