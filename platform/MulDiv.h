#pragma once
// Multiply-then-divide with a 64-bit intermediate, rounded to the nearest integer with halves away from zero.
// Returns -1 when Denominator is 0 or the result does not fit in 32 bits, as callers from the original
// platform expect.

#include <cstdint>

namespace zt::platform {

std::int32_t MulDiv(std::int32_t number, std::int32_t numerator, std::int32_t denominator);

}  // namespace zt::platform
