#pragma once
// Resume records: the little-endian binary records in which strips, engines, statistics and layers keep how far
// a calculation got, in fractal files and network jobs. Each begins with a 32-bit version and is read back by the
// object that wrote it. Records come from outside, so a reader checks what it takes before it uses it.

#include <bit>
#include <cstdint>
#include <stdexcept>

#include "foundation/streams/Stream.h"

namespace zt {

static_assert(std::endian::native == std::endian::little, "resume records are written in memory order");

inline constexpr const char* kInvalidResumeState = "Invalid resume state";

// A record that cannot be resumed from: an unknown version or values that do not fit.
class EResumeStateError : public std::runtime_error {
 public:
  EResumeStateError() : std::runtime_error(kInvalidResumeState) {}
};

inline std::int32_t ReadResumeInt32(TStream& stream) {
  std::int32_t value = 0;
  stream.ReadBuffer(&value, sizeof value);
  return value;
}

inline void WriteResumeInt32(TStream& stream, std::int32_t value) { stream.WriteBuffer(&value, sizeof value); }

}  // namespace zt
