#pragma once
// The ordered dither that turns a render job's float colours into the 8-bit pixels it stores: a 4 x 4 Bayer
// matrix over the window's coordinates, so the pattern runs on unbroken across block boundaries. The table is
// built once, before the first use, and only read afterwards (safe on any thread).

#include <cstdint>

#include "foundation/Color.h"

namespace zt {

// The byte of channel Value (nominally 0..1; outside is clamped) at window pixel (X, Y).
std::uint8_t DitherValue(std::int32_t x, std::int32_t y, float value);

// Count float colours of window row Y as bytes blue, green, red, alpha.
void DitherLine(const TFloatColor* source, std::uint8_t* dest, std::int32_t count, std::int32_t y);

}  // namespace zt
