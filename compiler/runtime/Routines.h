#pragma once
// The set of run-time routines of generated code (TRoutine) and the attributes the code generator reads: how a
// routine is called or copied inline, what x87 registers or stack-processor entries it needs, and whether it has an
// arbitrary-precision variant. The table is constant (Routines.def); the routines' code is registered beside it.

#include <cstdint>

#include "values/Animation.h"

namespace zt {

enum TRoutine : std::uint8_t {
#define ROUTINE(name, options, use, slots, huge, hugeSlots) name,
#include "compiler/runtime/Routines.def"
#undef ROUTINE
};
inline constexpr int kRoutineCount = rtxBoolToInt + 1;

enum TRoutineCallOption : std::uint8_t { roNative, roPassFractalVars, roPassHugeFPU, roPreserveVolatileSSE };
using TRoutineCallOptions = TFlagSet<TRoutineCallOption>;

// The double/extended implementation; nil for rtNone and the routines the code generator expands itself.
const void* RoutineAddress(TRoutine routine);
TRoutineCallOptions RoutineFlags(TRoutine routine);
// -1 when the routine is called; else the length of its code without the final return, which is copied inline.
int RoutineInlineSize(TRoutine routine);
// x87 registers the routine needs free beyond its operands.
int RoutineStackSlots(TRoutine routine);
// Whether the routine has an arbitrary-precision implementation, and its code.
bool HasHugeRoutine(TRoutine routine);
const void* HugeRoutineAddress(TRoutine routine);
// Stack-processor entries the arbitrary-precision implementation needs beyond its operands.
int HugeStackSlots(TRoutine routine);

// What the code generator does for a routine: call Address with Options, or copy InlineSize bytes from it.
struct TResolvedRoutine {
  const void* Address = nullptr;
  TRoutineCallOptions Options;
  int InlineSize = -1;
};
// In arbitrary precision a routine with a variant of its own is called (never copied) with the processor passed
// first, or as it is for the print routines, which pass the record; every other routine resolves as in double.
// Raises std::logic_error for a routine that has no code.
TResolvedRoutine ResolveRoutine(TRoutine routine, bool arbitraryPrecision);

}  // namespace zt
