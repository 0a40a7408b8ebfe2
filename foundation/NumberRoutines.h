#pragma once
// Small number and angle routines shared across the program: clamps, comparisons, the integer and fraction
// parts of 80-bit values, the easing curve of zoom animations and angle normalisation. None of them fails;
// all are safe on any thread.

#include <cstdint>

namespace zt {

int ClampInteger(int value, int min, int max);
double ClampFloat(double value, double min, double max);
long double ClampExtended(long double value, long double min, long double max);
double MaxDouble(double a, double b);
double MinDouble(double a, double b);
long double MaxExtended(long double a, long double b);

// -1 when a < b, 1 when a > b, otherwise 0.
int CompareDouble(double a, double b);
int CompareCardinal(std::uint32_t a, std::uint32_t b);
// |a - b| <= tolerance, in 80-bit precision.
bool SameValueWithin(long double a, long double b, long double tolerance);

// The largest integer not above x, limited to the 32-bit range (NaN gives 0).
std::int32_t FloorExtended(long double x);
// x minus its integer part (keeps the sign of x).
long double FracExtended(long double x);

// 3x^2 - 2x^3: the easing curve of zoom animations.
double SmoothStep(long double x);
// Arctangent of y/x over all four quadrants; x = 0 gives pi/2 for y > 0 and -pi/2 otherwise.
long double ArcTan2Extended(long double y, long double x);
// The angle brought into 0..2pi (a negative multiple of 2pi lands on 2pi).
long double NormalizeAngle(long double x);
// Direction of (dx, dy) measured from the positive dy axis towards the positive dx axis, 0..2pi.
long double PointAngle(std::int32_t dx, std::int32_t dy);

// Width times height of any rectangle with Left, Top, Right and Bottom.
template <class TRectangle>
std::int64_t RectArea(const TRectangle& rect) {
  return std::int64_t{rect.Right - rect.Left} * (rect.Bottom - rect.Top);
}

// Copies a complex value held as two doubles (real, imaginary).
void CopyComplexValue(double* dest, const double* source);

}  // namespace zt
