/*
 * Limits, compares and rounds numbers and turns coordinates into angles, without changing any
 * shared state. The angle code is layered: PointAngle gets a raw angle from a quotient and hands
 * it to NormalizeAngle, which uses FracExtended to drop whole turns.
 */
#include "foundation/NumberRoutines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zt {

namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;
constexpr long double kTwoPi = 2 * kPi;

}  // namespace

int ClampInteger(int value, int min, int max) { return value < min ? min : (value > max ? max : value); }
double ClampFloat(double value, double min, double max) { return value < min ? min : (value > max ? max : value); }
long double ClampExtended(long double value, long double min, long double max) {
  return value < min ? min : (value > max ? max : value);
}

double MaxDouble(double a, double b) { return a > b ? a : b; }
double MinDouble(double a, double b) { return a < b ? a : b; }
long double MaxExtended(long double a, long double b) { return a > b ? a : b; }

int CompareDouble(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }
int CompareCardinal(std::uint32_t a, std::uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

bool SameValueWithin(long double a, long double b, long double tolerance) { return std::fabs(a - b) <= tolerance; }

std::int32_t FloorExtended(long double x) {
  if (std::isnan(x)) return 0;
  const long double f = std::floor(x);
  // Converting an out-of-range floating value to an integer is undefined, so both limits are
  // settled before the cast.
  if (f <= INT32_MIN) return INT32_MIN;
  if (f >= INT32_MAX) return INT32_MAX;
  return static_cast<std::int32_t>(f);
}

long double FracExtended(long double x) { return x - std::trunc(x); }

double SmoothStep(long double x) { return static_cast<double>(3 * x * x - 2 * x * x * x); }

long double ArcTan2Extended(long double y, long double x) {
  if (x > 0) return std::atan(y / x);
  if (x == 0) return y > 0 ? kPi / 2 : -kPi / 2;
  // atan covers only the right half-plane, so half a turn is added or taken off: y = 1, x = -1
  // gives -pi/4 + pi = 3pi/4. With y = 0 the result is -pi.
  return std::atan(y / x) + (y > 0 ? kPi : -kPi);
}

long double NormalizeAngle(long double x) {
  if (x >= 0) return kTwoPi * FracExtended(x / kTwoPi);
  // For -pi/2 the truncated quotient is 0, so one turn is added, giving 3pi/2.
  return x + kTwoPi * (std::trunc(-x / kTwoPi) + 1);
}

long double PointAngle(std::int32_t dx, std::int32_t dy) {
  if (dx == 0) return dy >= 0 ? 0 : kPi;
  if (dy == 0) return dx > 0 ? kPi / 2 : 3 * kPi / 2;
  const float q = static_cast<float>(dy) / static_cast<float>(dx);
  // The signs of q and dy together tell whether dx is positive: (1, 1) gives pi/2 - pi/4 = pi/4,
  // while (-1, 1) gives 3pi/2 + pi/4 = 7pi/4.
  const bool rightHalf = (q >= 0 && dy > 0) || (q < 0 && dy <= 0);
  return NormalizeAngle((rightHalf ? kPi / 2 : 3 * kPi / 2) - std::atan(static_cast<long double>(q)));
}

void CopyComplexValue(double* dest, const double* source) {
  dest[0] = source[0];
  dest[1] = source[1];
}

}  // namespace zt
