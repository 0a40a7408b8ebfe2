#pragma once
// The easing curve shared by every animated value type: a one-dimensional cubic Bezier curve from 0 to 1
// whose inner control values come from the curve kinds on both sides of a segment and, for smooth sides,
// from the slope of the neighbouring segment. Computed in 80-bit extended precision.

#include "values/Animation.h"

namespace zt {

// Inner control values of a side that is not smooth (a straight line).
constexpr double kLinearStartControl = 1.0 / 3.0;
constexpr double kLinearEndControl = 2.0 / 3.0;

// Values and frames of the four keys around a segment: the before key (0), the start key (1), the end key
// (2) and the after key (3). A missing before key repeats the start key, a missing after key the end key.
struct TEasingPoints {
  long double Y0 = 0, Y1 = 0, Y2 = 0, Y3 = 0;
  int F0 = 0, F1 = 0, F2 = 0, F3 = 0;
};

// The eased fraction s for the fraction T of the segment, given the inner control values. Two straight
// sides give exactly T, so a linear segment passes exactly through the mean at its middle.
long double EaseFraction(long double a1, long double a2, double t);

// Control values from the curve kinds and the neighbouring values (extended precision).
long double StartControl(TAnimationCurve startRight, const TEasingPoints& p);
long double EndControl(TAnimationCurve endLeft, const TEasingPoints& p);

// The value at fraction T between Y1 and Y2; by ratio when Exponential and Y1 * Y2 > 0.
long double InterpolateEased(const TEasingPoints& p, double t, TAnimationCurve startRight, TAnimationCurve endLeft,
                             bool exponential);

// Rounds to the nearest integer, ties to the even one, independent of the processor's rounding mode.
long double RoundHalfEven(long double x);

}  // namespace zt
