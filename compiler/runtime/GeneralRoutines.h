#pragma once
// The general run-time routines: resetting the x87 unit or the stack processor, and copying memory. The x87 reset
// is machine code (GeneralRoutines.S) that generated code copies inline between its start and end labels.

#include <cstdint>

#include "platform/CallingConvention.h"

namespace zt {

class THugeProcessor;

extern "C" {
// fnclex and ffree of every register: the x87 stack is empty, the control word stays as it is.
extern const std::uint8_t zt_RoutineReset[];
extern const std::uint8_t zt_RoutineResetEnd[];  // the final ret
}

// The host's memory move: overlapping ranges are allowed.
void ZT_MSABI RoutineMemCopy(const void* source, void* dest, std::uint64_t count);
// Arbitrary precision: empties the stack processor.
void ZT_MSABI HugeRoutineReset(THugeProcessor* processor);

}  // namespace zt
