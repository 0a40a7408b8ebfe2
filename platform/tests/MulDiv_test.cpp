#include "platform/MulDiv.h"

#include <gtest/gtest.h>

#include <limits>

namespace zt::platform {
namespace {

TEST(MulDiv, RoundsHalvesAwayFromZeroAndReportsOverflow) {
  struct Case {
    std::int32_t number, numerator, denominator, expected;
  };
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const Case cases[] = {
      {120, 144, 96, 180},          // DPI scaling
      {5, 1, 2, 3},                 // half rounds up...
      {-5, 1, 2, -3},               // ...and away from zero when negative
      {5, -1, 2, -3},
      {-5, -1, -2, -3},
      {7, 1, 3, 2},
      {8, 1, 3, 3},
      {kMax, kMax, kMax, kMax},     // needs the 64-bit intermediate
      {kMax, 2, 1, -1},             // does not fit
      {1, 1, 0, -1},                // division by zero
      {std::numeric_limits<std::int32_t>::min(), 1, 1, std::numeric_limits<std::int32_t>::min()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
        << c.number << " * " << c.numerator << " / " << c.denominator;
}

}  // namespace
}  // namespace zt::platform
