#include "document/PackBits.h"

namespace zt {

namespace {

constexpr std::int64_t kMaxBlock = 128;  // bytes one header can stand for

}  // namespace

std::int64_t PackBits(std::uint8_t* dest, const std::uint8_t* source, std::int64_t count) {
  std::uint8_t* out = dest;
  std::int64_t i = 0;
  while (i < count) {
    const std::uint8_t c = source[i];
    if (i + 1 < count && source[i + 1] == c) {
      // A run: full blocks of 128 as they fill, then the rest; a single byte left over starts the next sequence.
      std::int64_t run = 0;
      while (i < count && source[i] == c) {
        if (run == kMaxBlock) {
          *out++ = 0x81;
          *out++ = c;
          run = 0;
        }
        ++run;
        ++i;
      }
      if (run == 1) {
        --i;
      } else {
        *out++ = static_cast<std::uint8_t>(257 - run);
        *out++ = c;
      }
      continue;
    }
    // A literal: it ends before a byte that repeats the last one when nothing or the same byte follows it.
    std::uint8_t* header = out++;
    std::int64_t copied = 0;
    *out++ = c;
    ++copied;
    ++i;
    while (i < count) {
      const std::uint8_t last = source[i - 1];
      const bool differs = source[i] != last;
      const bool pairThenOther = i + 1 < count && source[i + 1] != last;
      if (!differs && !pairThenOther) break;
      if (copied == kMaxBlock) {
        *header = kMaxBlock - 1;
        header = out++;
        copied = 0;
      }
      *out++ = source[i++];
      ++copied;
    }
    *header = static_cast<std::uint8_t>(copied - 1);
  }
  return out - dest;
}

}  // namespace zt
