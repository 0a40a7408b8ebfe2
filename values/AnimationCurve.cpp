#include "values/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace zt {

long double EaseFraction(long double A1, long double A2, double T) {
  // With the thirds held as doubles the cubic misses T by a few units in the 17th digit; a straight segment
  // must give its exact mean, so the straight case takes T itself.
  if (A1 == static_cast<long double>(kLinearStartControl) && A2 == static_cast<long double>(kLinearEndControl))
    return T;
  const long double t = T;
  return (1 + 3 * A1 - 3 * A2) * t * t * t + (3 * A2 - 6 * A1) * t * t + 3 * A1 * t;
}

long double StartControl(TAnimationCurve StartRight, const TEasingPoints& P) {
  if (StartRight != acSmooth) return kLinearStartControl;
  if ((P.Y0 > P.Y1 && P.Y1 > P.Y2) || (P.Y0 < P.Y1 && P.Y1 < P.Y2)) {
    const long double d = (P.Y1 - P.Y0) * static_cast<long double>(P.F2 - P.F1) /
                          std::max(static_cast<long double>(P.F1 - P.F0), 1.0L);
    return d / (d + P.Y2 - P.Y1);
  }
  return 0;
}

long double EndControl(TAnimationCurve EndLeft, const TEasingPoints& P) {
  if (EndLeft != acSmooth) return kLinearEndControl;
  if ((P.Y1 > P.Y2 && P.Y2 > P.Y3) || (P.Y1 < P.Y2 && P.Y2 < P.Y3)) {
    const long double e = (P.Y3 - P.Y2) * static_cast<long double>(P.F2 - P.F1) /
                          std::max(static_cast<long double>(P.F3 - P.F2), 1.0L);
    return 1 - e / (e + P.Y2 - P.Y1);
  }
  return 1;
}

long double InterpolateEased(const TEasingPoints& P, double T, TAnimationCurve StartRight, TAnimationCurve EndLeft,
                             bool Exponential) {
  const long double s = EaseFraction(StartControl(StartRight, P), EndControl(EndLeft, P), T);
  if (Exponential && P.Y1 * P.Y2 > 0) return P.Y1 * std::exp(s * std::log(P.Y2 / P.Y1));
  return P.Y1 + s * (P.Y2 - P.Y1);
}

long double RoundHalfEven(long double X) {
  const long double f = std::floor(X);
  const long double d = X - f;
  if (d > 0.5L || (d == 0.5L && std::fmod(f, 2.0L) != 0)) return f + 1;
  return f;
}

}  // namespace zt
