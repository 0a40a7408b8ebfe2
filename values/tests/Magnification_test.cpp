#include "values/Magnification.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zt {
namespace {

TEST(Magnification, DecimalsGrowWithTheLogarithmAndNeverFallBelowTen) {
  constexpr long double inf = std::numeric_limits<long double>::infinity();
  const struct {
    long double magnification;
    int decimals;
  } cases[] = {
      {1, 10},          {0.25L, 10},     {1e-20L, 10},   {10, 11},       {1e5L, 15},
      {1e30L, 40},      {1e60L, 70},     {3e7L, 17},     // log10 = 7.477: rounds down
      {4e7L, 18},       // log10 = 7.602: rounds up
      {1e4000L, 4010},  {0, 10},         {-5, 10},       {std::nanl(""), 10},
      {inf, 4942},      // the largest finite 80-bit value is 1.19e4932
  };
  for (const auto& c : cases)
    EXPECT_EQ(MagnificationDecimals(c.magnification), c.decimals) << static_cast<double>(c.magnification);
}

}  // namespace
}  // namespace zt
