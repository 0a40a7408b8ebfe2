#pragma once
// The floating-point control state of a thread. Generated formula code relies on a known state: all
// floating-point exceptions masked (overflow, division by zero and invalid operations give infinities and
// NaN), x87 precision 64-bit mantissa, rounding to nearest, no flush-to-zero. Worker threads start in it;
// work on other threads brackets itself with SaveAndMaskFPU and RestoreFPU (or TMaskedFPU).

#include <cstdint>

namespace zt {

// What SaveAndMaskFPU saves and RestoreFPU brings back.
struct TFPUState {
  std::uint32_t Mxcsr;
  std::uint16_t X87ControlWord;
};

// The state worker threads start with.
inline constexpr std::uint16_t kThreadX87ControlWord = 0x037F;
// Differs from the thread word only in the infinity-control bit, which current processors ignore.
inline constexpr std::uint16_t kMaskedX87ControlWord = 0x137F;
inline constexpr std::uint32_t kMaskedMxcsr = 0x1F80;

// Loads the worker threads' start state into the calling thread.
void MaskFPUForThread();

// Stores the calling thread's MXCSR and x87 control word in State, then masks all exceptions.
void SaveAndMaskFPU(TFPUState& state);
// Clears pending x87 exceptions (so that unmasking cannot fire one raised meanwhile), then loads State.
void RestoreFPU(const TFPUState& state);

// SaveAndMaskFPU for the lifetime of the object, RestoreFPU when it ends (also through an exception).
class TMaskedFPU {
 public:
  TMaskedFPU() { SaveAndMaskFPU(FSaved); }
  ~TMaskedFPU() { RestoreFPU(FSaved); }
  TMaskedFPU(const TMaskedFPU&) = delete;
  TMaskedFPU& operator=(const TMaskedFPU&) = delete;

 private:
  TFPUState FSaved;
};

}  // namespace zt
