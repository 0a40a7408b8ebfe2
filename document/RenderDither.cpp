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

std::uint8_t DitherValue(std::int32_t x, std::int32_t y, float value) {
  // Rounded to the nearest level, halves to even (the default rounding mode); NaN counts as 0.
  const float scaled = value * static_cast<float>(kLevels);
  const std::int32_t level = scaled > 0 ? static_cast<std::int32_t>(std::min(std::nearbyint(scaled), float{kLevels})) : 0;
  return DitherTable()[static_cast<std::size_t>(y & 3)][static_cast<std::size_t>(x & 3)][static_cast<std::size_t>(level)];
}

void DitherLine(const TFloatColor* source, std::uint8_t* dest, std::int32_t count, std::int32_t y) {
  for (std::int32_t x = 0; x < count; ++x, dest += 4) {
    const TFloatColor& c = source[x];
    dest[0] = DitherValue(x, y, c.B);
    dest[1] = DitherValue(x, y, c.G);
    dest[2] = DitherValue(x, y, c.R);
    dest[3] = DitherValue(x, y, c.A);
  }
}

}  // namespace zt
