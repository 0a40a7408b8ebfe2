#pragma once
// A per-pixel routine for tests and benchmarks of the compiler (free of GoogleTest): the Mandelbrot set,
// z := z^2 + c from z = 0 with c the record's Pixel, ending when |z|^2 >= 4. Its sections are written with the
// encoder as the code generator would write them (SSE2 for double, x87 for extended), and the routine is
// assembled from them and the framing fragments in the order the layer code uses. The colorings have no init
// code and a final routine that records NumIter.
//
// Operation order, which reference models follow: t = zr*zr, u = zi*zi, zr' = (t - u) + cr, p = zr*zi,
// zi' = (p + p) + ci; then |z'|^2 = zr'*zr' + zi'*zi'.
//
// The sections can also come from hand-written byte code through the code generator (SSE2 code for double, the
// x87 stack for extended), in the same operation order; its iteration sections keep z in registers where the
// generator can.

#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/x86/X86ExecutableCodeAssembler.h"
#include "formula/language/FloatConfiguration.h"

namespace zt::testing {

enum class TSectionSource { Encoder, ByteCode };

class TTestMandelbrot {
 public:
  // fpDouble or fpExtended.
  explicit TTestMandelbrot(TFloatPrecision precision, TSectionSource source = TSectionSource::Encoder);

  // The locked routine.
  TFormulaRoutine Routine();
  TX86ExecutableCodeAssembler& Assembler() { return *FAssembler; }
  // Puts the colorings' routines into the record.
  static void SetColorings(PCommonFractalVars fv);

  // Sets c, runs the routine with the record through CallCompiledRoutine and returns NumIter.
  std::int32_t Iterate(PCommonFractalVars fv, long double cr, long double ci);

  // The NumIter values the final routines recorded since the last ClearFinals, and which final ran.
  struct TFinal {
    std::int32_t NumIter;
    bool Inside;
  };
  static std::vector<TFinal>& Finals();

 private:
  TFloatConfiguration FConfig;
  std::unique_ptr<TX86ExecutableCodeAssembler> FAssembler;
  TFloatPrecision FPrecision;
};

}  // namespace zt::testing
