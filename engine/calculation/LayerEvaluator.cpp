/*
 * Calculates the pixels and samples of one strip for the drawing pass that Run is given. Run
 * prepares the record and the per-strip data, evaluates a reference pixel first when perturbation
 * is active, and then hands control to the pass. ComputePixel and ComputeSample both go through
 * EvaluatePixel and then turn what it left in the record into a table index, a gradient position
 * or a colour. They share that single record, so its contents are valid only until the next
 * evaluation.
 */
#include "engine/calculation/LayerEvaluator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "engine/LayerImage.h"
#include "formula/ErrorManager.h"
#include "foundation/ScopeExit.h"
#include "layers/ConvertTable.h"
#include "layers/Formula.h"
#include "layers/Mapping.h"
#include "platform/GeneratedCode.h"
#include "values/HugeFloatMath.h"

namespace zt {
namespace {

constexpr std::int32_t kMinPeriodicityIncrement = 4;
// The iterations an outside pixel gives the next one before periodicity checking starts.
constexpr std::int32_t kPeriodicityMargin = 10;

// Two uniform numbers in [0, 1) that depend only on the position: the image is the same whichever thread,
// process or server calculated a pixel.
struct TPixelRandom {
  double Re, Im;
};

// Each shift-xor and each multiplication by an odd constant can be undone, so different inputs
// never give the same output.
std::uint64_t LayerEvaluatorMix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

TPixelRandom PixelRandom(std::int32_t x, std::int32_t y, std::int32_t divX, std::int32_t divY) {
  // The cast through 32 unsigned bits keeps a negative y from spreading its sign into the half
  // that holds x. The divisors take part so that sample (2, 2) of a 2 by 2 grid draws other
  // numbers than pixel (2, 2).
  const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) ^
                            static_cast<std::uint32_t>(y) ^ (static_cast<std::uint64_t>(divX) << 48) ^
                            (static_cast<std::uint64_t>(divY) << 16);
  const std::uint64_t a = LayerEvaluatorMix(key + 0x9E3779B97F4A7C15ull);
  const std::uint64_t b = LayerEvaluatorMix(a + 0x9E3779B97F4A7C15ull);
  constexpr double kScale = 1.0 / 9007199254740992.0;  // 2^-53
  // Dropping 11 bits leaves 53, which a double holds exactly, so the largest value is 1 - 2^-53
  // and 1 is never reached.
  return {static_cast<double>(a >> 11) * kScale, static_cast<double>(b >> 11) * kScale};
}

// PixelDist times this is how close two values of z must come to count as a cycle.
long double PeriodicityFactor(TPerCheck check) {
  switch (check) {
    case pcConservative: return 0.25L;
    case pcNormal: return 0.5L;
    case pcRough: return 1.0L;
    case pcNone: break;
  }
  return 0.0L;
}

template <class TRecord>
void StartPixel(TRecord* record, double x, double y, const TPixelRandom& random) {
  record->ScreenPixel.R = x;
  record->ScreenPixel.I = y;
  record->Z.R = record->Z.I = 0;
  record->Saved_Z.R = record->Saved_Z.I = 0;
  record->Rand.R = random.Re;
  record->Rand.I = random.Im;
  record->Index = 0.0L;
}

}  // namespace

// The formula's precision at this moment fixes the kind of record. EvaluatePixel asks for the
// precision again before it casts, so it must not change during the evaluator's life.
TLayerEvaluator::TLayerEvaluator(TMapping& mapping, TFormula& formula, TInsideColoring& inside,
                                 TOutsideColoring& outside)
    : FFVOwner(CreateFractalVars(formula.FloatConfig())),
      FFV(FFVOwner.get()),
      FFormula(formula),
      FInside(inside),
      FMapping(mapping),
      FOutside(outside) {}

TLayerEvaluator::~TLayerEvaluator() = default;

// Needs the strip that Run stores, so it must not be called before the first Run.
bool TLayerEvaluator::Terminated() const { return FStrip->Terminated(); }

// The store is atomic so that another thread can stop a running strip; relaxed order is enough
// because the flag announces no other data.
void TLayerEvaluator::Terminate() { std::atomic_ref<bool>(FFV->Terminated).store(true, std::memory_order_relaxed); }

void TLayerEvaluator::Run(TCompute& strip, void (*pass)(TCompute& strip)) {
  FStrip = &strip;
  // Declared outside the try block, so the cleanup runs after a handler has finished and also when
  // another exception passes through.
  TScopeExit finish([this] { Finish(); });
  try {
    Prepare(strip);
    if (FFormula.IsPerturbActive()) EvaluateReferencePixel(strip.Area());
    pass(strip);
  } catch (const std::bad_alloc&) {
    // The exception ends here and Run returns normally; the caller learns of the failure from the
    // formula's run-time error.
    FFormula.SetRunTimeError(TRunTimeError::reOutOfMemory);
    ErrorManager().ReportRunTimeMessage(&FFormula, {}, {}, TRunTimeError::reOutOfMemory);
  } catch (const platform::EStackOverflow&) {
    FFormula.SetRunTimeError(TRunTimeError::reStackOverflow);
    ErrorManager().ReportRunTimeMessage(&FFormula, {}, {}, TRunTimeError::reStackOverflow);
  }
}

void TLayerEvaluator::Prepare(TCompute& strip) {
  TLayerImage& image = strip.Image();
  FInsideMapper.emplace(FInside, image.Interpolator());
  // A direct coloring still gets its mapper, because the record points to both; only the gradient
  // pointer stays null, which later selects the record's own colour.
  FInsideGradientMapper = FInside.Mode() == TColoringMode::cmDirect ? nullptr : &*FInsideMapper;
  FInsideTransfer = static_cast<TColoringTransfer>(FInside.Transfer().Value());
  FOutsideMapper.emplace(FOutside, image.Interpolator());
  FOutsideGradientMapper = FOutside.Mode() == TColoringMode::cmDirect ? nullptr : &*FOutsideMapper;
  FOutsideTransfer = static_cast<TColoringTransfer>(FOutside.Transfer().Value());

  FMapping.InitializeData(FFV);
  // Raised only after each step succeeds: if the formula's InitializeData throws, the value is
  // still 1 and Finish finalizes the mapping alone.
  FInitialized = 1;
  FFormula.InitializeData(FFV);
  FInitialized = 2;
  FInside.InitializeData(FFV);
  FInitialized = 3;
  FOutside.InitializeData(FFV);
  FInitialized = 4;
  FFV->InsideMapper = static_cast<IGradientMapper*>(&*FInsideMapper);
  FFV->OutsideMapper = static_cast<IGradientMapper*>(&*FOutsideMapper);
  std::atomic_ref<bool>(FFV->Terminated).store(strip.Terminated(), std::memory_order_relaxed);

  // Periodicity checking would cut short what an inside coloring computes over the orbit.
  if (FInsideTransfer != TColoringTransfer::trNone) FFV->PerCheck = pcNone;
  const double digits = std::log10(static_cast<double>(std::max(FFV->MaxIter, 1)));
  // A limit of 1000 gives 3 digits, raised to 4, and NewPerAnd 9; a limit of 1000000 gives 6 and
  // 13. The maximum with 1 above keeps the logarithm away from zero.
  FFV->NewPerInc = std::max(static_cast<std::int32_t>(std::nearbyint(digits)), kMinPeriodicityIncrement);
  FFV->NewPerAnd = 2 * FFV->NewPerInc + 1;
  FFV->PerIter = 0;
  // Must follow the possible switch to pcNone above, which makes this tolerance 0. With pcNormal
  // and a pixel distance of 0.001 it is 0.0005.
  const long double perDiff = FFV->PixelDist.Value() * PeriodicityFactor(FFV->PerCheck);
  FFV->PerDiffEx = perDiff;
  FFV->PerDiff = static_cast<float>(perDiff);

  // The GLOBAL code runs last because it works on the record, which by now has its data, mappers
  // and periodicity settings.
  FMapping.ExecuteGlobalCode(FFV);
  FFormula.ExecuteGlobalCode(FFV);
  FInside.ExecuteGlobalCode(FFV);
  FOutside.ExecuteGlobalCode(FFV);
}

void TLayerEvaluator::EvaluateReferencePixel(const TRect& area) {
  // Keeps this pixel out of the statistics, as the pass calculates it again; the scope exit clears
  // the flag even if the evaluation throws.
  FReferencePixel = true;
  TScopeExit reference([&] { FReferencePixel = false; });
  EvaluatePixel((area.Left + area.Right) / 2, (area.Top + area.Bottom) / 2, 1, 1);
}

void TLayerEvaluator::Finish() noexcept {
  // Finalizes in the reverse order of Prepare and only what was initialized. Setting the count to
  // 0 afterwards makes a second call harmless to the objects.
  if (FInitialized >= 4) FOutside.FinalizeData(FFV);
  if (FInitialized >= 3) FInside.FinalizeData(FFV);
  if (FInitialized >= 2) FFormula.FinalizeData(FFV);
  if (FInitialized >= 1) FMapping.FinalizeData(FFV);
  FInitialized = 0;
  ClearFractalVarsObjects(FFV);
  // The record outlives this Run, so its pointers are cleared before the mappers they refer to are
  // destroyed.
  FFV->InsideMapper = FFV->OutsideMapper = nullptr;
  FInsideGradientMapper = FOutsideGradientMapper = nullptr;
  FInsideMapper.reset();
  FOutsideMapper.reset();
}

std::int32_t TLayerEvaluator::EvaluatePixel(std::int32_t x, std::int32_t y, std::int32_t divX, std::int32_t divY) {
  double px = x, py = y;
  std::int32_t ix = x, iy = y;
  if (divX != 1 || divY != 1) {
    px = static_cast<double>(x) / divX;
    py = static_cast<double>(y) / divY;
    // Floor keeps samples left of or above the origin in the right pixel: x = -3 with divX 2 is
    // -1.5 and belongs to pixel -2, where integer division would give -1.
    ix = static_cast<std::int32_t>(std::floor(px));
    iy = static_cast<std::int32_t>(std::floor(py));
  }
  PCommonFractalVars fv = FFV;
  fv->X = ix + FMapping.VirtualLeft();
  fv->Y = iy + FMapping.VirtualTop();
  px += FMapping.VirtualLeft();
  py += FMapping.VirtualTop();
  const TPixelRandom random = PixelRandom(x, y, divX, divY);
  // The perturbation's precision, not the formula's own, selects the layout of these plain fields.
  // A huge formula gets them too, and its huge numbers in addition below.
  if (FFormula.PerturbFloatConfig().Precision() != fpDouble)
    StartPixel(reinterpret_cast<PExtendedFractalVars>(fv), px, py, random);
  else
    StartPixel(reinterpret_cast<PDoubleFractalVars>(fv), px, py, random);
  if (FFormula.FloatConfig().Precision() == fpHuge) {
    auto* huge = reinterpret_cast<PHugeFractalVars>(fv);
    huge->ScreenPixelR->SetFloat(px);
    huge->ScreenPixelI->SetFloat(py);
    for (THugeFloatMath* value : {huge->ZR, huge->ZI, huge->Saved_ZR, huge->Saved_ZI, huge->Index}) value->SetFloat(0);
    huge->RandR->SetFloat(random.Re);
    huge->RandI->SetFloat(random.Im);
  }
  fv->WhiteSq = ((fv->X + fv->Y) & 1) != 0;
  // With checking on, PerIter keeps the value the previous pixel left, so the order of evaluation
  // influences when checking starts.
  if (fv->PerCheck == pcNone) fv->PerIter = 0;
  fv->PerAnd = fv->NewPerAnd;
  fv->PerInc = fv->NewPerInc;
  fv->Color = {0, 0, 0, 0};
  fv->Solid = false;

  std::int32_t result = FMapping.Apply(fv);
  // A solid pixel skips the formula and keeps the mapping's index; it counts as processed but not
  // as calculated.
  if (fv->Solid) {
    if (!Terminated() && !FReferencePixel) FStrip->Statistics().ReportSolidPixel();
    return result;
  }
  FFormula.Run(fv);
  // A terminated run may have stopped early, so its iteration count is not reported.
  if (!Terminated() && !FReferencePixel) FStrip->Statistics().ReportPixel(fv->NumIter);
  if (fv->NumIter == fv->MaxIter) {
    fv->PerIter = -1;
    // Solid was false before the formula ran, so if it is set here, something within that run set
    // it.
    if (fv->Solid || FInsideTransfer == TColoringTransfer::trNone) result = kInsideSolidIndex;
  } else {
    // Prepares the next pixel: with MaxIter 1000, 200 iterations leave 790, while 995 would give
    // -5 and are held at 0. An inside pixel leaves -1 instead.
    fv->PerIter = std::max(fv->MaxIter - fv->NumIter - kPeriodicityMargin, 0);
    if (fv->Solid || FOutsideTransfer == TColoringTransfer::trNone) result = kOutsideSolidIndex;
  }
  // When both sides use a gradient, the callers do not read Color, so clamping is skipped.
  if (!FInsideGradientMapper || !FOutsideGradientMapper) fv->Color = ClampFloatColor(fv->Color);
  return result;
}

TColoringMapper* TLayerEvaluator::GradientMapper() const {
  // The same test as in EvaluatePixel, so it answers for the pixel evaluated last.
  return FFV->NumIter == FFV->MaxIter ? FInsideGradientMapper : FOutsideGradientMapper;
}

void TLayerEvaluator::ComputePixel(std::int32_t x, std::int32_t y) {
  TLayerImage& image = FStrip->Image();
  // Zero is the one result that asks for the coloring, so an index meant to be stored must not be
  // 0.
  if (const std::int32_t index = EvaluatePixel(x, y, 1, 1)) {
    image.SetIndex(x, y, index);
  } else if (TColoringMapper* mapper = GradientMapper()) {
    image.SetFloatIndex(x, y, mapper->Apply(FFV));
  } else {
    image.SetFloatColor(x, y, FFV->Color);
  }
}

// Chooses among the same three outcomes as ComputePixel, but converts each to a colour and returns
// it without writing to the image.
TFloatColor TLayerEvaluator::ComputeSample(std::int32_t x, std::int32_t y, std::int32_t divX, std::int32_t divY) {
  const TLayerImage& image = FStrip->Image();
  if (const std::int32_t index = EvaluatePixel(x, y, divX, divY)) return image.IndexToColor(index);
  if (TColoringMapper* mapper = GradientMapper()) return image.FloatIndexToColor(mapper->Apply(FFV));
  return FFV->Color;
}

TRunTimeError LayerRunTimeError(const TMapping& mapping, const TFormula& formula, const TInsideColoring& inside,
                                const TOutsideColoring& outside) {
  const TTransformList& transforms = mapping.Transforms();
  for (int i = 0; i < transforms.Count(); ++i)
    if (transforms.GetTransform(i).RunTimeError() != TRunTimeError::reNone)
      return transforms.GetTransform(i).RunTimeError();
  // The casts give the braced list a single element type, without which the loop could not deduce
  // one.
  for (const TAbstractFormula* object : {static_cast<const TAbstractFormula*>(&formula),
                                         static_cast<const TAbstractFormula*>(&inside),
                                         static_cast<const TAbstractFormula*>(&outside)})
    if (object->RunTimeError() != TRunTimeError::reNone) return object->RunTimeError();
  return TRunTimeError::reNone;
}

bool LayerHasImageParams(const TMapping& mapping, const TFormula& formula, const TInsideColoring& inside,
                         const TOutsideColoring& outside) {
  if (formula.HasImageParams() || inside.HasImageParams() || outside.HasImageParams()) return true;
  const TTransformList& transforms = mapping.Transforms();
  for (int i = 0; i < transforms.Count(); ++i)
    if (transforms.GetTransform(i).HasImageParams()) return true;
  return false;
}

std::unique_ptr<TCompute> CreateCompute(TMethod method, TMapping& mapping, TFormula& formula,
                                        TInsideColoring& inside, TOutsideColoring& outside, TLayerImage& image,
                                        TUpdateRectList& updateRectList, TLayerStatistics& statistics) {
  // The strip receives the evaluator through a unique pointer, but the evaluator only refers to
  // the layer's objects, which must outlive it.
  return CreateCompute(method, std::make_unique<TLayerEvaluator>(mapping, formula, inside, outside), image,
                       updateRectList, statistics);
}

}  // namespace zt
