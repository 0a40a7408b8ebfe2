/*
 * Loads or resets the calling thread's x87 and SSE control state.
 */
#include "platform/FloatingPoint.h"

namespace zt::platform {

void SetX87ControlWord(std::uint16_t controlWord) {
  asm volatile("fldcw %0" : : "m"(controlWord));
}

void SetMxcsr(std::uint32_t mxcsr) {
  asm volatile("ldmxcsr %0" : : "m"(mxcsr));
}

// The no-wait form does not itself trigger a pending exception.
void ClearX87Exceptions() {
  asm volatile("fnclex");
}

void ResetX87() {
  asm volatile("fninit");
}

}  // namespace zt::platform
