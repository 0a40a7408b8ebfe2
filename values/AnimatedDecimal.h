#pragma once
// Arithmetic on values kept as decimal text, shared by the animated floats and complex values: the value
// between keys (in 80-bit extended precision, or in arbitrary precision when neighbouring keys differ only
// far behind the point, as in deep zooms) and the shift or scaling that moves every key for a new value.

#include <functional>
#include <string>

#include "values/AnimatedObject.h"

namespace zt {

// Neighbouring keys closer than this (relative to the start value) interpolate in arbitrary precision.
constexpr long double kArbitraryPrecisionThreshold = 1e-12L;
// Digits added to the longest text involved when computing in arbitrary precision.
constexpr int kExtraDecimals = 6;
// The fewest digits a moved key is computed with.
constexpr int kMinShiftDecimals = 12;

using TKeyText = std::function<std::string(TAnimationKey*)>;

// The text between the keys around a frame; the start key's text unchanged when the segment is stepped or
// there is no end key. Raises the conversion error for texts that are not numbers.
std::string InterpolateDecimalText(const TKeyInterpolation& keys, const TKeyText& textOf, bool exponential);

// How every key moves when the value at the current frame goes from OldText to NewText: x * Factor + Offset.
struct TDecimalShift {
  std::string Factor;
  std::string Offset;
};
// By ratio when Exponential and the old value is not 0, else by difference.
TDecimalShift MakeDecimalShift(const std::string& oldText, const std::string& newText, bool exponential);
std::string ApplyDecimalShift(const std::string& text, const TDecimalShift& shift);

}  // namespace zt
