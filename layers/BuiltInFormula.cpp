/*
 * Turns a table of two formulas into objects that describe their parameters, fill a thread's data
 * block and call the native routine for a precision. Initialize first reads the parameter values
 * into one precision-neutral struct, then writes the block in the layout that the precision calls
 * for. The double and extended routines find that block through the record's FormData, so it must
 * be filled before Run. In arbitrary precision the block owns heap numbers, which is why Finalize
 * has to follow with the same precision.
 */
#include "layers/BuiltInFormula.h"

#include <stdexcept>

#include "compiler/ExecutableCodeAssembler.h"
#include "formula/language/FloatConfiguration.h"
#include "formula/parameters/Params.h"
#include "layers/BuiltInRoutines.h"
#include "values/HugeFloatMath.h"

namespace zt {

namespace {

struct TBuiltInDescription {
  const char* Caption;
  const char* ValueName;  // the complex parameter: start or seed
  TBuiltInRoutineSet Routines;
  TBuiltInRoutineSet PerturbRoutines;  // fpDouble and fpExtended
};

// The position is the formula index, so the order must match kBuiltInMandelbrot and kBuiltInJulia.
// The null in each perturbation set stands at fpHuge, which RunPerturbation rejects before
// indexing.
const TBuiltInDescription kBuiltIns[] = {
    {"Mandelbrot: Z = Z^2 + C", "start", {MandelbrotDouble, MandelbrotExtended, MandelbrotHuge},
     {MandelbrotPerturbDouble, MandelbrotPerturbExtended, nullptr}},
    {"Julia: Z = Z^2 + C", "seed", {JuliaDouble, JuliaExtended, JuliaHuge},
     {JuliaPerturbDouble, JuliaPerturbExtended, nullptr}},
};

const char* const kBailoutName = "bailout";
// What a newly selected built-in starts with, as the usual escape radius 2.
const char* const kDefaultBailout = "4";

// The parameter of that name and kind; nil when it is missing or of another kind.
template <class TKind>
TKind* FindParam(TParamList& params, const char* name) {
  const int index = params.Find(name, {pcParameter});
  return index < 0 ? nullptr : dynamic_cast<TKind*>(&params.GetParam(index));
}

// The values as the routines read them; 0 for a missing parameter.
struct TBuiltInValues {
  // Each value is held twice: the 80-bit form feeds the double and extended layouts, the text
  // feeds the arbitrary-precision numbers, which would otherwise be cut to 80 bits.
  long double R = 0;
  long double I = 0;
  std::string RText = "0";
  std::string IText = "0";
  long double Bailout = 0;
  std::string BailoutText = "0";
};

TBuiltInValues ReadValues(TParamList& params, const char* valueName) {
  TBuiltInValues values;
  if (auto* value = FindParam<TComplexParam>(params, valueName)) {
    values.R = value->Value().RealFloat();
    values.I = value->Value().ImagFloat();
    values.RText = value->Value().RealValue();
    values.IText = value->Value().ImagValue();
  }
  if (auto* bailout = FindParam<TFloatParam>(params, kBailoutName)) {
    values.Bailout = bailout->Value().Float();
    values.BailoutText = bailout->Value().Value();
  }
  return values;
}

// The caller owns the result. Until release the unique_ptr holds it, so an exception from SetText
// does not leak the number.
THugeFloatMath* NewHugeNumber(int decimals, const std::string& text) {
  auto number = std::make_unique<THugeFloatMath>(decimals);
  number->SetText(text);
  return number.release();
}

void InitializeDouble(void* p, int index, const TBuiltInValues& v) {
  // Rounded before squaring, so that the stored square belongs to the same start the routine puts
  // into Z.
  const auto r = static_cast<double>(v.R), i = static_cast<double>(v.I);
  const auto bailout = static_cast<double>(v.Bailout);
  if (index == kBuiltInMandelbrot) {
    auto& data = *static_cast<TDoubleMandelbrotData*>(p);
    data.StartR = r;
    data.StartI = i;
    // The real part of the square in 80 bits, the imaginary part in double.
    data.StartSqrR = static_cast<double>(static_cast<long double>(r) * r - static_cast<long double>(i) * i);
    // For a start of 0.5 + 0.25i the square is 0.1875 + 0.25i; the routine only adds c to get the
    // first iterate.
    data.StartSqrI = 2 * r * i;
    data.Bailout = bailout;
  } else {
    auto& data = *static_cast<TDoubleJuliaData*>(p);
    data.SeedR = r;
    data.SeedI = i;
    data.Bailout = bailout;
  }
}

void InitializeExtended(void* p, int index, const TBuiltInValues& v) {
  const auto bailout = static_cast<double>(v.Bailout);
  if (index == kBuiltInMandelbrot) {
    auto& data = *static_cast<TExtendedMandelbrotData*>(p);
    data.StartR = v.R;
    data.StartI = v.I;
    data.StartSqrR = v.R * v.R - v.I * v.I;
    data.StartSqrI = 2 * v.R * v.I;
    data.Bailout = bailout;
  } else {
    auto& data = *static_cast<TExtendedJuliaData*>(p);
    data.SeedR = v.R;
    data.SeedI = v.I;
    data.Bailout = bailout;
  }
}

void InitializeHuge(void* p, int decimals, const TBuiltInValues& v) {
  auto& data = *static_cast<THugeBuiltInData*>(p);
  // These assignments free nothing, so a block already initialized must go through Finalize before
  // it is filled again.
  data.ValueR = NewHugeNumber(decimals, v.RText);
  data.ValueI = NewHugeNumber(decimals, v.IText);
  data.Bailout = NewHugeNumber(decimals, v.BailoutText);
  data.BailoutDouble = static_cast<double>(v.Bailout);
  // Filled for both formulas; for Julia they receive the seed.
  data.StartR = v.R;
  data.StartI = v.I;
}

}  // namespace

// ---- TBuiltInFormula ----

TBuiltInFormula::TBuiltInFormula(int index)
    : FCaption(kBuiltIns[index].Caption),
      FDataSize(kBuiltInDataSize),
      FIndex(index),
      FParams(std::make_unique<TParamInfoList>()),
      FRoutines(kBuiltIns[index].Routines),
      FPerturbRoutines(kBuiltIns[index].PerturbRoutines) {
  FParams->Add(std::make_unique<TComplexParamInfo>(kBuiltIns[index].ValueName, TCodePosition{}));
  auto bailout = std::make_unique<TFloatParamInfo>(kBailoutName, TCodePosition{});
  // The double and extended routines compare |z|^2, not |z|, with the bailout, hence 2 * 2 = 4.
  bailout->Default().SetValue(kDefaultBailout);
  FParams->Add(std::move(bailout));
}

void TBuiltInFormula::Initialize(void* p, const TFloatConfiguration& floatConfig, TParamList& params) const {
  const TBuiltInValues values = ReadValues(params, kBuiltIns[FIndex].ValueName);
  switch (floatConfig.Precision()) {
    case fpDouble: InitializeDouble(p, FIndex, values); break;
    case fpExtended: InitializeExtended(p, FIndex, values); break;
    case fpHuge: InitializeHuge(p, floatConfig.Decimals(), values); break;
  }
}

void TBuiltInFormula::Finalize(void* p, const TFloatConfiguration& floatConfig) const {
  // Only the arbitrary-precision layout holds pointers; in the others the same bytes are
  // floating-point values and must not be deleted.
  if (floatConfig.Precision() != fpHuge) return;
  auto& data = *static_cast<THugeBuiltInData*>(p);
  // Works on the addresses of the block's fields so they can be reset: a repeated call, or one on
  // a zero-filled block, then deletes only null.
  for (THugeFloatMath** number : {&data.ValueR, &data.ValueI, &data.Bailout}) {
    delete *number;
    *number = nullptr;
  }
}

void TBuiltInFormula::Run(PCommonFractalVars fv, TFloatPrecision precision) const {
  // The precision must also fit the record's real type, because the routine casts the common part
  // back to its own record.
  CallCompiledRoutine(FRoutines[precision], fv);
}

void TBuiltInFormula::RunPerturbation(PCommonFractalVars fv, TFloatPrecision precision) const {
  if (precision == fpHuge) throw std::logic_error("perturbation runs in double or extended precision");
  CallCompiledRoutine(FPerturbRoutines[precision], fv);
}

// ---- TBuiltInManager ----

TBuiltInManager::TBuiltInManager() {
  // Added in table order, so GetFormula(i) returns the formula whose Index is i.
  for (int i = 0; i < static_cast<int>(std::size(kBuiltIns)); ++i)
    FFormulas.push_back(std::make_unique<TBuiltInFormula>(i));
}

TFormulaRoutine TBuiltInManager::DefaultRoutine(TFloatPrecision precision) {
  static constexpr TBuiltInRoutineSet kDefaults{DefaultDouble, DefaultExtended, DefaultHuge};
  return kDefaults[precision];
}

void TBuiltInManager::RunDefault(PCommonFractalVars fv, TFloatPrecision precision) const {
  CallCompiledRoutine(DefaultRoutine(precision), fv);
}

TBuiltInManager& BuiltInManager() {
  // A function-local static: if several threads make the first call at once, one constructs it and
  // the others wait.
  static TBuiltInManager manager;
  return manager;
}

}  // namespace zt
