#pragma once
// Direct access to the processor's floating-point control state: the x87 control word and the SSE MXCSR.
// Worker threads and generated code run under control words of their own; these are the only places that
// read or write them.

#include <cstdint>

namespace zt::platform {

inline std::uint16_t GetX87ControlWord() {
  std::uint16_t controlWord;
  asm volatile("fnstcw %0" : "=m"(controlWord));
  return controlWord;
}
void SetX87ControlWord(std::uint16_t controlWord);

inline std::uint32_t GetMxcsr() {
  std::uint32_t mxcsr;
  asm volatile("stmxcsr %0" : "=m"(mxcsr));
  return mxcsr;
}
void SetMxcsr(std::uint32_t mxcsr);

// Clears pending x87 exception flags, so that unmasking cannot fire an exception raised earlier.
void ClearX87Exceptions();

// Puts the x87 unit into its initial state: an empty register stack, no pending exceptions and the default
// control word. Used after generated code was interrupted with values on the stack.
void ResetX87();

}  // namespace zt::platform
