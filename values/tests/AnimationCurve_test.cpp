/*
 * Checks the easing functions that compute a value between two keys from the curve kinds on both
 * sides and from the neighbouring keys. Four values and four frames describe a segment: points 1
 * and 2 bound it, while points 0 and 3 shape its smooth sides. The start and end controls derived
 * from them bend the time fraction, which then blends the two bounding values.
 */
#include "values/AnimationCurve.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace zt {
namespace {

// Parses straight to long double, since a detour through double would lose digits the comparison
// needs. Text that does not parse to its end records a failure, but the caller still goes on with
// the returned value.
long double ParseLong(const std::string& text) {
  long double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(ec == std::errc() && ptr == text.data() + text.size()) << text;
  return value;
}

// The curve against an independent implementation of the same formula at 40 digits (easing_reference.py).
TEST(AnimationCurve, AgreesWithTheReferenceTable) {
  std::ifstream in(std::string(ZT_TEST_DATA) + "/easing_reference.txt");
  ASSERT_TRUE(in) << "missing easing_reference.txt";
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string y[4], expected;
    int f[4], c1, c2, frame, exponential;
    fields >> y[0] >> y[1] >> y[2] >> y[3] >> f[0] >> f[1] >> f[2] >> f[3] >> c1 >> c2 >> frame >> exponential >>
        expected;
    ASSERT_TRUE(fields) << line;
    TEasingPoints p{ParseLong(y[0]), ParseLong(y[1]), ParseLong(y[2]), ParseLong(y[3]), f[0], f[1], f[2], f[3]};
    // The casts come before the division because dividing the integers would cut any fraction
    // inside the segment to 0.
    const double t = static_cast<double>(frame - f[1]) / static_cast<double>(f[2] - f[1]);
    const long double v = InterpolateEased(p, t, static_cast<TAnimationCurve>(c1), static_cast<TAnimationCurve>(c2),
                                           exponential != 0);
    // The tolerance grows with the larger end value but never falls below 1e-17, and the
    // difference is taken in long double before it is narrowed.
    const long double scale = std::max({std::fabs(p.Y1), std::fabs(p.Y2), 1.0L});
    EXPECT_NEAR(static_cast<double>(v - ParseLong(expected)), 0.0, static_cast<double>(scale * 1e-17L)) << line;
    ++lines;
  }
  // A table that is empty or cut short would otherwise pass unnoticed.
  EXPECT_EQ(lines, 400);
}

TEST(AnimationCurve, StraightSidesGiveTheFractionItself) {
  for (double t : {0.0, 0.1, 0.25, 0.5, 0.7, 1.0})
    EXPECT_EQ(EaseFraction(kLinearStartControl, kLinearEndControl, t), static_cast<long double>(t));
  TEasingPoints p{0, 1, 2, 0, 1, 1, 11, 11};
  EXPECT_EQ(InterpolateEased(p, 0.5, acLinear, acLinear, false), 1.5L);
}

TEST(AnimationCurve, SmoothSideWithoutMonotonicNeighboursStartsFlat) {
  TEasingPoints peak{0, 10, 0, 0, 1, 11, 21, 21};  // 10 is a peak between 0 and 0
  EXPECT_EQ(StartControl(acSmooth, peak), 0.0L);
  EXPECT_EQ(EndControl(acSmooth, TEasingPoints{0, 0, 10, 0, 1, 1, 11, 21}), 1.0L);
  // Zero slope at t = 0: the curve starts with t^2 behaviour.
  const long double tiny = EaseFraction(0, 1, 1e-4);
  // The square of 1e-4 is 1e-8, well below the bound, while a straight start would give 1e-4.
  EXPECT_LT(tiny, 1e-7L);
}

TEST(AnimationCurve, ExponentialOnlyWithinOneSign) {
  TEasingPoints up{1, 1, 100, 100, 1, 1, 11, 11};
  // Halfway from 1 to 100 is the square root of 100, where a linear blend would give 50.5. Between
  // -1 and 1 the ratio is negative, so the blend is linear and gives 0.
  EXPECT_NEAR(static_cast<double>(InterpolateEased(up, 0.5, acLinear, acLinear, true)), 10.0, 1e-15);
  TEasingPoints across{-1, -1, 1, 1, 1, 1, 11, 11};
  EXPECT_EQ(InterpolateEased(across, 0.5, acLinear, acLinear, true), 0.0L);
}

TEST(AnimationCurve, RoundsHalvesToEven) {
  const std::pair<long double, long double> cases[] = {{127.5L, 128}, {126.5L, 126}, {0.5L, 0},  {1.5L, 2},
                                                       {-0.5L, 0},    {-1.5L, -2},   {2.4L, 2}, {2.6L, 3}};
  for (const auto& [x, r] : cases) EXPECT_EQ(RoundHalfEven(x), r) << static_cast<double>(x);
}

}  // namespace
}  // namespace zt
