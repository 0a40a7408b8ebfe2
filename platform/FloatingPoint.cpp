#include "platform/FloatingPoint.h"

namespace zt::platform {

std::uint16_t GetX87ControlWord() {
  std::uint16_t controlWord;
  asm volatile("fnstcw %0" : "=m"(controlWord));
  return controlWord;
}

void SetX87ControlWord(std::uint16_t controlWord) {
  asm volatile("fldcw %0" : : "m"(controlWord));
}

std::uint32_t GetMxcsr() {
  std::uint32_t mxcsr;
  asm volatile("stmxcsr %0" : "=m"(mxcsr));
  return mxcsr;
}

void SetMxcsr(std::uint32_t mxcsr) {
  asm volatile("ldmxcsr %0" : : "m"(mxcsr));
}

void ClearX87Exceptions() {
  asm volatile("fnclex");
}

void ResetX87() {
  asm volatile("fninit");
}

}  // namespace zt::platform
