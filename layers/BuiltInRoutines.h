#pragma once
// The native routines of the built-in formulas (BuiltInFormula.h) and the layout of their per-thread data blocks.
// Internal to the layer library; the layouts are what Initialize writes and the routines read.

#include <cstddef>
#include <cstdint>

#include "compiler/FractalVars.h"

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
};

static_assert(sizeof(TExtendedMandelbrotData) <= kExtendedScratchOffset);
static_assert(sizeof(TExtendedScratch) <= 32);
static_assert(sizeof(TDoubleMandelbrotData) <= kBuiltInDataSize && sizeof(THugeBuiltInData) <= kBuiltInDataSize);

inline TExtendedScratch& ExtendedScratch(void* data) {
  return *reinterpret_cast<TExtendedScratch*>(static_cast<std::uint8_t*>(data) + kExtendedScratchOffset);
}

// The plain routines (z^2 + c in double or extended precision) and the default routines.
void ZT_MSABI MandelbrotDouble(PCommonFractalVars fv);
void ZT_MSABI JuliaDouble(PCommonFractalVars fv);
void ZT_MSABI MandelbrotExtended(PCommonFractalVars fv);
void ZT_MSABI JuliaExtended(PCommonFractalVars fv);
void ZT_MSABI DefaultDouble(PCommonFractalVars fv);
void ZT_MSABI DefaultExtended(PCommonFractalVars fv);
void ZT_MSABI DefaultHuge(PCommonFractalVars fv);

}  // namespace zt
