#pragma once
// The fractal formulas built into the program as native routines instead of compiled formula text: the Mandelbrot
// set (index 0) and the Julia set (index 1) of z^2 + c, each with a routine per float precision that takes the
// per-pixel record like an assembled per-pixel routine, so the colorings run with them unchanged. The manager also
// holds the default routine of formulas without code (every pixel outside after one iteration, z = 0).
//
// A formula object that selects a built-in gives each calculating thread a block of DataSize bytes (zero-filled),
// fills it with Initialize before the first pixel and releases it with Finalize. The routines keep every state in
// the record and that block, so any number of threads run them at once. The manager and its formulas are made once
// and never change; BuiltInManager is safe to call from any thread.
//
// Arbitrary precision: the routine also writes the reference orbit of perturbation (and the Mandelbrot set's
// series approximation) when the record asks for it; the perturbation routines in double and extended precision
// take the arbitrary-precision record and its instance data, and iterate the pixel against a reference orbit.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/FractalVars.h"
#include "formula/parameters/ParamInfo.h"

namespace zt {

class TFloatConfiguration;
class TParamList;

using TBuiltInRoutineSet = std::array<TFormulaRoutine, 3>;  // indexed by TFloatPrecision

inline constexpr int kBuiltInMandelbrot = 0;
inline constexpr int kBuiltInJulia = 1;

class TBuiltInFormula {
 public:
  // kBuiltInMandelbrot or kBuiltInJulia: the caption, the data size, the parameters "start" (Mandelbrot) or
  // "seed" (Julia), complex, and "bailout", float, and the routines.
  explicit TBuiltInFormula(int index);
  TBuiltInFormula(const TBuiltInFormula&) = delete;
  TBuiltInFormula& operator=(const TBuiltInFormula&) = delete;

  // Fills the thread's data block P for the configuration from the formula's parameter values, looked up by the
  // names above; a parameter that is missing (or of another kind) counts as 0.
  void Initialize(void* p, const TFloatConfiguration& floatConfig, TParamList& params) const;
  // Releases what Initialize allocated in P (the arbitrary-precision numbers); P stays allocated.
  void Finalize(void* p, const TFloatConfiguration& floatConfig) const;
  // Runs the pixel in the record through CallCompiledRoutine: a nil read in the colorings' code ends the pixel
  // with the run-time message.
  void Run(PCommonFractalVars fv, TFloatPrecision precision) const;
  // Runs the perturbation routine of Precision (fpDouble or fpExtended) with an arbitrary-precision record whose
  // PerturbOrbitEntry, SAInfo, DPixel, MaxIter and PerturbValid the caller set.
  void RunPerturbation(PCommonFractalVars fv, TFloatPrecision precision) const;

  const std::string& Caption() const { return FCaption; }
  std::int32_t DataSize() const { return FDataSize; }
  int Index() const { return FIndex; }
  TParamInfoList& Params() const { return *FParams; }
  // The routine of a precision, for callers that run it themselves.
  TFormulaRoutine Routine(TFloatPrecision precision) const { return FRoutines[precision]; }

 private:
  std::string FCaption;
  std::int32_t FDataSize;
  int FIndex;
  std::unique_ptr<TParamInfoList> FParams;
  TBuiltInRoutineSet FRoutines;
  TBuiltInRoutineSet FPerturbRoutines;
};

class TBuiltInManager {
 public:
  TBuiltInManager();
  TBuiltInManager(const TBuiltInManager&) = delete;
  TBuiltInManager& operator=(const TBuiltInManager&) = delete;

  int Count() const { return static_cast<int>(FFormulas.size()); }
  TBuiltInFormula& GetFormula(int i) const { return *FFormulas.at(static_cast<std::size_t>(i)); }
  // The default routine of the precision, through CallCompiledRoutine.
  void RunDefault(PCommonFractalVars fv, TFloatPrecision precision) const;
  static TFormulaRoutine DefaultRoutine(TFloatPrecision precision);

 private:
  std::vector<std::unique_ptr<TBuiltInFormula>> FFormulas;
};

// The program's one manager, made on first use.
TBuiltInManager& BuiltInManager();

}  // namespace zt
