#pragma once
// Routines the per-pixel framing calls (Windows x64 convention, the record in rcx): converting the
// arbitrary-precision Z into the double or extended Z position of the record, saving a reference orbit entry,
// and the periodicity test of arbitrary precision.

#include <cstdint>

#include "compiler/FractalVars.h"
#include "platform/CallingConvention.h"

namespace zt {

// Record offsets of Z in double (two doubles) and extended (two 10-byte numbers 16 bytes apart) form.
inline constexpr std::size_t kStoredZOffset = 432;
inline constexpr std::size_t kStoredZExtendedImaginaryOffset = 448;

// double(ZR), double(ZI) at 432 and 440.
ZT_MSABI void StoreZDouble(PHugeFractalVars fv);
// extended(ZR), extended(ZI) at 432 and 448.
ZT_MSABI void StoreZExtended(PHugeFractalVars fv);
// double(ZR), double(ZI) at PerturbOrbitEntry and +8; PerturbOrbitEntry then moves on by 16. Without an orbit
// (nil PerturbOrbitEntry: a pixel that makes no reference point) nothing is saved.
ZT_MSABI void SaveOrbitDouble(PHugeFractalVars fv);
// extended(ZR), extended(ZI) at PerturbOrbitEntry and +16; PerturbOrbitEntry then moves on by 32. The same.
ZT_MSABI void SaveOrbitExtended(PHugeFractalVars fv);

// The periodicity test of the arbitrary-precision loop. Returns the counter, or 1 when the orbit came back within
// PerDiffEx of the saved Z (the loop's decrement then ends it as periodic).
ZT_MSABI std::int32_t PeriodicityCheckHuge(THugeProcessor* processor, PHugeFractalVars fv, std::int32_t counter);

}  // namespace zt
