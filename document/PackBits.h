#pragma once
// The PackBits run-length encoding of TIFF strips and Photoshop channel rows: a header byte n followed by n + 1
// literal bytes (n 0..127), or by one byte repeated 257 - n times (n 129..255). Runs of two equal bytes are
// only packed where they do not break a literal.

#include <cstdint>

namespace zt {

// The most bytes PackBits writes for Count source bytes, with room to spare: reserve this for Dest.
constexpr std::int64_t PackBitsBufferSize(std::int64_t count) { return 2 * count + 16; }

// Packs Count bytes of Source into Dest and returns the number of bytes written.
std::int64_t PackBits(std::uint8_t* dest, const std::uint8_t* source, std::int64_t count);

}  // namespace zt
