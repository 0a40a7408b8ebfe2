/*
 * Checks the small number helpers at the points where they could differ from the standard
 * functions: limits, signs, values out of range and angles on the axes. Results that must be exact
 * use EXPECT_EQ, while most of the angles allow a small rounding error.
 */
#include "foundation/NumberRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace zt {
namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

TEST(NumberRoutines, ClampsAndComparisons) {
  EXPECT_EQ(ClampInteger(5, 0, 3), 3);
  EXPECT_EQ(ClampInteger(-5, 0, 3), 0);
  EXPECT_EQ(ClampFloat(0.5, 0, 1), 0.5);
  EXPECT_EQ(ClampExtended(2.0L, -1.0L, 1.0L), 1.0L);
  EXPECT_EQ(MaxDouble(1, 2), 2);
  EXPECT_EQ(MinDouble(1, 2), 1);
  EXPECT_EQ(MaxExtended(-1, -2), -1);
  EXPECT_EQ(CompareDouble(1, 2), -1);
  EXPECT_EQ(CompareDouble(2, 1), 1);
  EXPECT_EQ(CompareDouble(2, 2), 0);
  // As a signed number 0xFFFFFFFF would be -1 and compare below 1.
  EXPECT_EQ(CompareCardinal(0xFFFFFFFFu, 1), 1);
  // A difference equal to the tolerance still counts as the same value; 0.25 is exact in binary,
  // so no rounding blurs the limit.
  EXPECT_TRUE(SameValueWithin(1.0L, 1.25L, 0.25L));
  EXPECT_FALSE(SameValueWithin(1.0L, 1.25L, 0.2L));
  struct {
    int Left, Top, Right, Bottom;
  } rect{10, 20, 110, 70};
  // (110 - 10) * (70 - 20) = 5000.
  EXPECT_EQ(RectArea(rect), 5000);
  double dest[2] = {};
  const double source[2] = {1.5, -2.5};
  CopyComplexValue(dest, source);
  EXPECT_EQ(dest[1], -2.5);
}

TEST(NumberRoutines, IntegerAndFractionParts) {
  EXPECT_EQ(FloorExtended(2.7L), 2);
  EXPECT_EQ(FloorExtended(-2.2L), -3);
  EXPECT_EQ(FloorExtended(-3.0L), -3);
  // A value too large for 32 bits stops at the largest integer, and NaN gives 0.
  EXPECT_EQ(FloorExtended(1e30L), INT32_MAX);
  EXPECT_EQ(FloorExtended(std::numeric_limits<long double>::quiet_NaN()), 0);
  EXPECT_EQ(FracExtended(2.75L), 0.75L);
  // The fraction keeps the sign of the number; subtracting the floor would give 0.25 here.
  EXPECT_EQ(FracExtended(-2.75L), -0.75L);
}

TEST(NumberRoutines, EasingAndAngles) {
  EXPECT_EQ(SmoothStep(0), 0.0);
  EXPECT_EQ(SmoothStep(0.5L), 0.5);
  EXPECT_EQ(SmoothStep(1), 1.0);
  EXPECT_NEAR(static_cast<double>(ArcTan2Extended(1, 1)), M_PI / 4, 1e-15);
  // The order is y, then x: y = 1 and x = -1 lie in the second quadrant.
  EXPECT_NEAR(static_cast<double>(ArcTan2Extended(1, -1)), 3 * M_PI / 4, 1e-15);
  EXPECT_NEAR(static_cast<double>(ArcTan2Extended(-1, -1)), -3 * M_PI / 4, 1e-15);
  EXPECT_EQ(ArcTan2Extended(2, 0), kPi / 2);
  // Differs from std::atan2, which gives 0 for two positive zeros.
  EXPECT_EQ(ArcTan2Extended(0, 0), -kPi / 2);
  EXPECT_NEAR(static_cast<double>(NormalizeAngle(7 * kPi)), M_PI, 1e-14);
  EXPECT_NEAR(static_cast<double>(NormalizeAngle(-kPi / 2)), 3 * M_PI / 2, 1e-15);
  // A full negative turn ends at 2 pi and not at 0, while 0 itself stays 0.
  EXPECT_NEAR(static_cast<double>(NormalizeAngle(-2 * kPi)), 2 * M_PI, 1e-15);
  EXPECT_EQ(NormalizeAngle(0), 0);
}

TEST(NumberRoutines, PointAngleFromTheVerticalAxis) {
  // Angles start at the positive y axis and grow towards positive x: (0, 5) is 0, (3, 0) a quarter
  // turn, (0, -2) a half and (-4, 0) three quarters. The zero vector gives 0.
  const struct {
    int dx, dy;
    double angle;
  } cases[] = {{0, 0, 0},          {0, 5, 0},           {3, 0, M_PI / 2},         {0, -2, M_PI},
               {-4, 0, 3 * M_PI / 2}, {1, 1, M_PI / 4},  {1, -1, 3 * M_PI / 4},    {-1, -1, 5 * M_PI / 4},
               {-1, 1, 7 * M_PI / 4}};
  for (const auto& c : cases)
    EXPECT_NEAR(static_cast<double>(PointAngle(c.dx, c.dy)), c.angle, 1e-7) << c.dx << "," << c.dy;
}

}  // namespace
}  // namespace zt
