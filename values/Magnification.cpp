/*
 * Turns a magnification into a digit count by adding the minimum to its rounded logarithm, so 1e20
 * gives 30 digits.
 */
#include "values/Magnification.h"

#include <cmath>
#include <algorithm>
#include <limits>

#include "values/AnimationCurve.h"

namespace zt {

int MagnificationDecimals(long double magnification) {
  // Written as a negation so that NaN, which fails the comparison, also returns here.
  if (!(magnification > 0)) return kMinMagnificationDecimals;
  const long double finite = std::min(magnification, std::numeric_limits<long double>::max());
  const long double digits = RoundHalfEven(std::log10(finite) + kMinMagnificationDecimals);
  return digits > kMinMagnificationDecimals ? static_cast<int>(digits) : kMinMagnificationDecimals;
}

}  // namespace zt
