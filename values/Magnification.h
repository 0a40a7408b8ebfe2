#pragma once
// The working precision of arbitrary-precision location arithmetic: how many decimal digits a location, a
// pixel-to-plane mapping or a view needs at a given magnification so that one pixel stays well resolved.

namespace zt {

// Fewest digits any magnification gets.
constexpr int kMinMagnificationDecimals = 10;

// max(10, round(log10(Magnification) + 10)), rounded half to even. A magnification that is zero, negative or not a
// number has no logarithm and gets the fewest digits; an infinite one gets those of the largest finite one.
int MagnificationDecimals(long double magnification);

}  // namespace zt
