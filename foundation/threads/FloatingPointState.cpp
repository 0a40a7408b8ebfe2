/*
 * Sets, saves and restores the calling thread's x87 control word and MXCSR, which hold its
 * exception masks.
 */
#include "foundation/threads/FloatingPointState.h"

#include "platform/FloatingPoint.h"

namespace zt {

void MaskFPUForThread() {
  platform::SetX87ControlWord(kThreadX87ControlWord);
  platform::SetMxcsr(kMaskedMxcsr);
}

void SaveAndMaskFPU(TFPUState& state) {
  // Both registers are read before either changes, so State holds the caller's own settings.
  state.Mxcsr = platform::GetMxcsr();
  state.X87ControlWord = platform::GetX87ControlWord();
  platform::SetX87ControlWord(kMaskedX87ControlWord);
  platform::SetMxcsr(kMaskedMxcsr);
}

void RestoreFPU(const TFPUState& state) {
  platform::ClearX87Exceptions();
  platform::SetX87ControlWord(state.X87ControlWord);
  platform::SetMxcsr(state.Mxcsr);
}

}  // namespace zt
