#pragma once
// The native routines of the built-in formulas (BuiltInFormula.h) and the layout of their per-thread data blocks.
// Internal to the layer library; the layouts are what Initialize writes and the routines read.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "compiler/FractalVars.h"

// Calls Routine with the record in rcx and r14 (BuiltInCall.S). It is entered in the System V convention, so the
// compiler keeps no value in a register across it: generated code does not keep xmm6-xmm15 as the Windows
// convention would promise.
extern "C" void zt_CallRecordRoutine(zt::PCommonFractalVars fv, zt::TFormulaRoutine routine);

namespace zt {

class THugeFloatMath;

inline constexpr std::int32_t kBuiltInDataSize = 128;

// fpDouble. Mandelbrot keeps start^2 beside the start for the first iterate; Julia has no square.
struct TDoubleMandelbrotData {
  double StartR, StartI;
  double StartSqrR, StartSqrI;
  double Bailout;
};
struct TDoubleJuliaData {
  double SeedR, SeedI;
  double Bailout;
};

// fpExtended: 80-bit values in 16-byte slots, and at the end 32 bytes of scratch space in which the routine keeps
// |z|^2 (as a double) and, around calls of coloring code, c.
struct TExtendedScratch {
  double S;
  TExtendedX87 CR;
  TExtendedX87 CI;
};
inline constexpr std::size_t kExtendedScratchOffset = kBuiltInDataSize - 32;
struct TExtendedMandelbrotData {
  long double StartR, StartI;
  long double StartSqrR, StartSqrI;
  double Bailout;
};
struct TExtendedJuliaData {
  long double SeedR, SeedI;
  double Bailout;
};

// fpHuge: the numbers are owned by the block between Initialize and Finalize.
struct THugeBuiltInData {
  THugeFloatMath* ValueR;  // start or seed
  THugeFloatMath* ValueI;
  THugeFloatMath* Bailout;
  double BailoutDouble;
  long double StartR, StartI;  // the start (Mandelbrot) in 80 bits, where perturbation begins
};

static_assert(sizeof(TExtendedMandelbrotData) <= kExtendedScratchOffset);
static_assert(sizeof(TExtendedScratch) <= 32);
static_assert(sizeof(TDoubleMandelbrotData) <= kBuiltInDataSize && sizeof(THugeBuiltInData) <= kBuiltInDataSize);

inline TExtendedScratch& ExtendedScratch(void* data) {
  return *reinterpret_cast<TExtendedScratch*>(static_cast<std::uint8_t*>(data) + kExtendedScratchOffset);
}

// A routine of the record's slots: complete routines (init, final) take the record in rcx, the colorings'
// function-form loop code in r14. Empty slots are skipped.
inline void CallSlot(PCommonFractalVars fv, TFormulaRoutine routine) {
  if (routine) zt_CallRecordRoutine(fv, routine);
}

// The engine sets Terminated from another thread to end a calculation early.
inline bool IsTerminated(PCommonFractalVars fv) {
  return std::atomic_ref<bool>(fv->Terminated).load(std::memory_order_relaxed);
}

inline void CallInitRoutines(PCommonFractalVars fv) {
  CallSlot(fv, fv->InInit);
  CallSlot(fv, fv->OutInit);
}

inline bool HasLoopColorings(PCommonFractalVars fv) { return fv->InLoopAsm || fv->OutLoopAsm; }

// The plain routines (z^2 + c in double or extended precision) and the default routines.
void ZT_MSABI MandelbrotDouble(PCommonFractalVars fv);
void ZT_MSABI JuliaDouble(PCommonFractalVars fv);
void ZT_MSABI MandelbrotExtended(PCommonFractalVars fv);
void ZT_MSABI JuliaExtended(PCommonFractalVars fv);
// The arbitrary-precision routines (BuiltInDeepZoom.cpp): z^2 + c in the record's numbers, writing the reference
// orbit when PerturbOrbitEntry is set (and, for the Mandelbrot set, the series approximation when SAInfo is).
void ZT_MSABI MandelbrotHuge(PCommonFractalVars fv);
void ZT_MSABI JuliaHuge(PCommonFractalVars fv);
// The perturbation routines: the pixel as a difference DPixel from a reference pixel whose orbit starts at
// PerturbOrbitEntry, in double or extended precision, in an arbitrary-precision record; a glitch clears
// PerturbValid.
void ZT_MSABI MandelbrotPerturbDouble(PCommonFractalVars fv);
void ZT_MSABI JuliaPerturbDouble(PCommonFractalVars fv);
void ZT_MSABI MandelbrotPerturbExtended(PCommonFractalVars fv);
void ZT_MSABI JuliaPerturbExtended(PCommonFractalVars fv);
// A ratio of the larger of the linear and quadratic terms to the cubic one below this ends the series.
inline constexpr long double kSeriesTermRatio = 1e30L;
// The series approximation of the orbit of NumIter iterations the record's PerturbOrbitEntry points to, for the
// image's largest pixel difference, into the record's SAInfo.
void ComputeSeriesApproximation(PHugeFractalVars fv);

void ZT_MSABI DefaultDouble(PCommonFractalVars fv);
void ZT_MSABI DefaultExtended(PCommonFractalVars fv);
void ZT_MSABI DefaultHuge(PCommonFractalVars fv);

}  // namespace zt
