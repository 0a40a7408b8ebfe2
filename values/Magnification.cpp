#include "values/Magnification.h"

#include <cmath>
#include <algorithm>
#include <limits>

#include "values/AnimationCurve.h"

namespace zt {

int MagnificationDecimals(long double Magnification) {
  if (!(Magnification > 0)) return kMinMagnificationDecimals;
  const long double finite = std::min(Magnification, std::numeric_limits<long double>::max());
  const long double digits = RoundHalfEven(std::log10(finite) + kMinMagnificationDecimals);
  return digits > kMinMagnificationDecimals ? static_cast<int>(digits) : kMinMagnificationDecimals;
}

}  // namespace zt
