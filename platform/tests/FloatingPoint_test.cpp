#include "platform/FloatingPoint.h"

#include <gtest/gtest.h>

namespace zt::platform {
namespace {

TEST(FloatingPoint, ControlWordsRoundTrip) {
  const std::uint16_t oldControl = GetX87ControlWord();
  const std::uint32_t oldMxcsr = GetMxcsr();

  // Round toward zero, 53-bit precision, all exceptions masked; and SSE round down with flush-to-zero.
  SetX87ControlWord(0x0E3F);
  constexpr std::uint32_t kRoundingBits = 0x6000, kRoundDown = 0x2000, kRoundUp = 0x4000;
  constexpr std::uint32_t kMaskedRoundDownFlushToZero = 0x9F80 | kRoundDown;
  SetMxcsr(kMaskedRoundDownFlushToZero);
  EXPECT_EQ(GetX87ControlWord() & ~0x0040, 0x0E3F);  // bit 6 is reserved and may read as set
  EXPECT_EQ(GetMxcsr() & 0xFFC0u, kMaskedRoundDownFlushToZero);

  // The state really steers arithmetic: 1/3 rounded down then up differ in the last bit.
  volatile double one = 1.0, three = 3.0;
  const double down = one / three;
  SetMxcsr((oldMxcsr & ~kRoundingBits) | kRoundUp);
  const double up = one / three;
  EXPECT_LT(down, up);

  SetX87ControlWord(oldControl);
  SetMxcsr(oldMxcsr);
  EXPECT_EQ(GetX87ControlWord(), oldControl);
  EXPECT_EQ(GetMxcsr(), oldMxcsr);
}

}  // namespace
}  // namespace zt::platform
