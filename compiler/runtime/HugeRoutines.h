#pragma once
// The arbitrary-precision variants of the run-time routines. Each works on the record's stack processor as its
// x87 counterpart works on the register stack (entry 0 for st(0); a complex value in two entries, real part
// above), follows the Windows x64 convention and takes the processor first; the print routines take the record.
// Intermediate values are processor entries or the processor's own temporaries: nothing is allocated.

#include "compiler/runtime/Routines.h"

namespace zt {

// The code of a routine's arbitrary-precision variant; nil for a routine without one.
const void* HugeRoutineCode(TRoutine routine);

}  // namespace zt
