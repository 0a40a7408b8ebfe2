#pragma once
// Runs code under a caller's own rounding (x87 0x0F7F, MXCSR 0x7F80: rounding towards zero, every exception
// masked) and gives back the control words the caller has afterwards; the thread's words before are restored, so a
// failed expectation leaves the next test under its usual words.

#include <cstdint>
#include <functional>

#include "platform/FloatingPoint.h"

namespace zt::test {

constexpr std::uint16_t kCallerX87ControlWord = 0x0F7F;
constexpr std::uint32_t kCallerMxcsr = 0x7F80;

struct TControlWords {
  std::uint16_t X87 = 0;
  std::uint32_t Mxcsr = 0;
};

inline TControlWords ControlWordsAfterCallerRun(const std::function<void()>& run) {
  const std::uint16_t threadX87 = platform::GetX87ControlWord();
  const std::uint32_t threadMxcsr = platform::GetMxcsr();
  platform::SetX87ControlWord(kCallerX87ControlWord);
  platform::SetMxcsr(kCallerMxcsr);
  run();
  const TControlWords after{platform::GetX87ControlWord(), platform::GetMxcsr()};
  platform::SetX87ControlWord(threadX87);
  platform::SetMxcsr(threadMxcsr);
  return after;
}

}  // namespace zt::test
