/*
 * Turns a fraction of the way between two keys into a value. The two control functions shape a
 * cubic from the curve kinds and neighbouring keys, EaseFraction evaluates it, and
 * InterpolateEased applies the result.
 */
#include "values/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace zt {

long double EaseFraction(long double a1, long double a2, double T) {
  // With the thirds held as doubles the cubic misses T by a few units in the 17th digit; a straight segment
  // must give its exact mean, so the straight case takes T itself.
  if (a1 == static_cast<long double>(kLinearStartControl) && a2 == static_cast<long double>(kLinearEndControl))
    return T;
  const long double t = T;
  // With controls 0 and 1 this is 3t² - 2t³, so a quarter of the way gives 0.15625.
  return (1 + 3 * a1 - 3 * a2) * t * t * t + (3 * a2 - 6 * a1) * t * t + 3 * a1 * t;
}

long double StartControl(TAnimationCurve startRight, const TEasingPoints& p) {
  if (startRight != acSmooth) return kLinearStartControl;
  // Only a strictly rising or falling run gets a slope; at a peak or plateau 0 makes the curve
  // start flat. It also keeps the divisor below from being zero, as both its parts share a sign.
  if ((p.Y0 > p.Y1 && p.Y1 > p.Y2) || (p.Y0 < p.Y1 && p.Y1 < p.Y2)) {
    const long double d = (p.Y1 - p.Y0) * static_cast<long double>(p.F2 - p.F1) /
                          std::max(static_cast<long double>(p.F1 - p.F0), 1.0L);
    return d / (d + p.Y2 - p.Y1);
  }
  return 0;
}

long double EndControl(TAnimationCurve endLeft, const TEasingPoints& p) {
  if (endLeft != acSmooth) return kLinearEndControl;
  if ((p.Y1 > p.Y2 && p.Y2 > p.Y3) || (p.Y1 < p.Y2 && p.Y2 < p.Y3)) {
    const long double e = (p.Y3 - p.Y2) * static_cast<long double>(p.F2 - p.F1) /
                          std::max(static_cast<long double>(p.F3 - p.F2), 1.0L);
    // For values 0, 10, 40 at equal spacing e is 30 and the control 1 - 30/40 = 0.25.
    return 1 - e / (e + p.Y2 - p.Y1);
  }
  return 1;
}

long double InterpolateEased(const TEasingPoints& p, double t, TAnimationCurve startRight, TAnimationCurve endLeft,
                             bool exponential) {
  const long double s = EaseFraction(StartControl(startRight, p), EndControl(endLeft, p), t);
  // Halfway from 1 to 100 this gives 10, not 50.5.
  if (exponential && p.Y1 * p.Y2 > 0) return p.Y1 * std::exp(s * std::log(p.Y2 / p.Y1));
  return p.Y1 + s * (p.Y2 - p.Y1);
}

long double RoundHalfEven(long double x) {
  const long double f = std::floor(x);
  const long double d = x - f;
  // 2.5 gives 2 and 3.5 gives 4; -2.5 has the odd floor -3 and gives -2.
  if (d > 0.5L || (d == 0.5L && std::fmod(f, 2.0L) != 0)) return f + 1;
  return f;
}

}  // namespace zt
