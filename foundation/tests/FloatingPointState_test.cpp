#include "foundation/threads/FloatingPointState.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/FloatingPoint.h"

namespace zt::floating_point_state {
namespace {

// Division by zero unmasked in both units, rounding toward zero: a caller's state that differs from the
// masked one in every part that matters.
constexpr std::uint16_t kCallerX87 = 0x0F7B;
constexpr std::uint32_t kCallerMxcsr = 0x7D80;
constexpr std::uint32_t kMxcsrFlags = 0x3F;

struct TDivisions {
  double Double;
  long double Extended;
};

TDivisions DivideByZero() {
  volatile double one = 1.0, zero = 0.0;
  volatile long double oneX = 1.0L, zeroX = 0.0L;
  return {one / zero, oneX / zeroX};
}

TEST(FloatingPointState, SaveAndMaskThenRestoreRoundTripsTheCallersState) {
  TFPUState original;
  SaveAndMaskFPU(original);  // the test's own state, brought back at the end

  platform::SetX87ControlWord(kCallerX87);
  platform::SetMxcsr(kCallerMxcsr);
  TFPUState saved;
  SaveAndMaskFPU(saved);
  EXPECT_EQ(saved.X87ControlWord, kCallerX87);
  EXPECT_EQ(saved.Mxcsr & ~kMxcsrFlags, kCallerMxcsr);
  EXPECT_EQ(platform::GetX87ControlWord(), kMaskedX87ControlWord);
  EXPECT_EQ(platform::GetMxcsr() & ~kMxcsrFlags, kMaskedMxcsr);

  // Masked: infinities instead of a fault, in both units.
  const TDivisions result = DivideByZero();
  // Restoring clears the pending x87 division flag first, or the unmasked word would fire it at once.
  RestoreFPU(saved);
  const std::uint16_t restoredX87 = platform::GetX87ControlWord();
  const std::uint32_t restoredMxcsr = platform::GetMxcsr();
  RestoreFPU(original);

  EXPECT_TRUE(std::isinf(result.Double));
  EXPECT_TRUE(std::isinf(result.Extended));
  EXPECT_EQ(restoredX87, kCallerX87);
  EXPECT_EQ(restoredMxcsr, saved.Mxcsr);
}

TEST(FloatingPointState, MaskedScopeRestoresOnExit) {
  const std::uint16_t x87 = platform::GetX87ControlWord();
  const std::uint32_t mxcsr = platform::GetMxcsr() & ~kMxcsrFlags;
  {
    TMaskedFPU masked;
    EXPECT_EQ(platform::GetX87ControlWord(), kMaskedX87ControlWord);
  }
  EXPECT_EQ(platform::GetX87ControlWord(), x87);
  EXPECT_EQ(platform::GetMxcsr() & ~kMxcsrFlags, mxcsr);
}

}  // namespace
}  // namespace zt::floating_point_state
