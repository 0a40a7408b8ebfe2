// The built-in Mandelbrot over every pixel of the standard view (re -2.5 .. 1, im -1.25 .. 1.25, pixel centres of
// 1920 x 1080, 1000 iterations, bailout 4), one thread: with periodicity checking off in double and extended
// precision and in double with an outside coloring whose LOOP code runs every iteration; in double with the
// layer's default periodicity checking; and the same picture drawn by the fractalnow program (one thread, every
// pixel computed) as an outside yardstick. "time/iter" is the time per iteration, to be set beside
// zt_bench_compiler's BM_MandelbrotNativeDouble; "time/image" the whole view.
// The built-in Julia set over J-full in double with the default periodicity checking, against the same loop and
// rule written in C++ over the same pixels set into the record (time/image; both end every pixel with the same
// NumIter): what the routine adds is its loop and its entry and exit.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/FractalNow.h"
#include "compiler/tests/support/TestEngine.h"
#include "formula/parameters/Params.h"
#include "formula/tests/support/TestCorpus.h"
#include "layers/BuiltInFormula.h"
#include "layers/Coloring.h"
#include "layers/tests/support/GridDriver.h"
#include "values/Animation.h"

namespace zt {
namespace {

constexpr std::int32_t kMaxIter = testing::kFullMaxIter;

void Report(benchmark::State& state, std::int64_t iterations) {
  state.counters["time/iter"] = benchmark::Counter(
      static_cast<double>(iterations), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["time/image"] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The periodicity state the engine sets up for a strip of 1000 iterations: PerInc is Round(log10(1000)), at least
// 4, and PerAnd 2 PerInc + 1; PerIter follows each pixel's result (-1 after an inside pixel: check from the start).
constexpr std::int32_t kPerInc = 4, kPerAnd = 2 * kPerInc + 1;
std::int32_t NextPerIter(std::int32_t numIter) { return numIter == kMaxIter ? -1 : std::max(kMaxIter - numIter - 10, 0); }

// One thread's record and data block for the built-in Mandelbrot with start 0, or the Julia set of J-full's seed,
// and bailout 4.
class TMandelbrotThread {
 public:
  explicit TMandelbrotThread(TFloatPrecision precision, int formula = kBuiltInMandelbrot)
      : FRoot(DummyAnimationController()),
        FFormula(BuiltInManager().GetFormula(formula)),
        FParams(&FRoot),
        FView(formula == kBuiltInJulia ? testing::kJuliaFull : testing::kMandelbrotFull) {
    FConfig.SetPrecision(precision);
    FEngine = std::make_unique<testing::TTestEngine>(FConfig);
    FParams.AddParams(FFormula.Params());
    if (formula == kBuiltInJulia) {
      dynamic_cast<TComplexParam&>(FParams.GetParam(0)).Value().SetValue("-0.8", "0.156");
    }
    dynamic_cast<TFloatParam&>(FParams.GetParam(1)).Value().SetValue("4");
    FFormula.Initialize(FData, FConfig, FParams);
    FEngine->Record()->FormData = FData;
  }
  ~TMandelbrotThread() { FFormula.Finalize(FData, FConfig); }

  PCommonFractalVars Record() const { return FEngine->Record(); }
  TAnimationContainer& Root() { return FRoot; }
  const TFloatConfiguration& Config() const { return FConfig; }

  // Every pixel of the view, row by row; the iterations done. Periodicity checking as the engine sets it up for
  // a strip: PerDiff is that share of the pixel distance (0: off); PerIter follows each pixel's result.
  // With numIters, each pixel's NumIter is appended to it.
  std::int64_t DrawView(long double periodicity = 0, std::vector<std::int32_t>* numIters = nullptr) {
    PCommonFractalVars fv = Record();
    const TFloatPrecision precision = FConfig.Precision();
    fv->NewPerInc = kPerInc;
    fv->NewPerAnd = kPerAnd;
    fv->PerAnd = fv->NewPerAnd;
    fv->PerInc = fv->NewPerInc;
    fv->PerIter = 0;
    fv->PerDiff = PerDiff(periodicity);
    std::int64_t iterations = 0;
    ForEachPixel([&] {
      FFormula.Run(fv, precision);
      iterations += fv->NumIter;
      if (periodicity != 0) fv->PerIter = NextPerIter(fv->NumIter);
      if (numIters) numIters->push_back(fv->NumIter);
    });
    return iterations;
  }

  // Every pixel of the view, row by row, set into the record: Run() for each.
  template <class TRun>
  void ForEachPixel(TRun run) {
    testing::TGridDriver grid(*FEngine, FConfig.Precision(), FView, testing::kFullWidth, testing::kFullHeight,
                              kMaxIter);
    grid.ForEach([&](std::int32_t, std::int32_t) { run(); });
  }

  float PerDiff(long double periodicity) const {
    return static_cast<float>((FView.ReMax - FView.ReMin) / testing::kFullWidth * periodicity);
  }

 private:
  TAnimationContainer FRoot;
  const TBuiltInFormula& FFormula;
  TFloatConfiguration FConfig;
  std::unique_ptr<testing::TTestEngine> FEngine;
  TParamList FParams;
  testing::TGridView FView;
  alignas(16) std::uint8_t FData[128] = {};
};

void BM_BuiltInMandelbrot(benchmark::State& state, TFloatPrecision precision) {
  TMandelbrotThread thread(precision);
  std::int64_t iterations = 0;
  for (auto _ : state) iterations = thread.DrawView();
  Report(state, iterations);
}
BENCHMARK_CAPTURE(BM_BuiltInMandelbrot, Double, fpDouble)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuiltInMandelbrot, Extended, fpExtended)->Unit(benchmark::kMillisecond);

// With the layer's default periodicity checking ("normal": half the pixel distance), which ends most inside pixels
// long before the maximum. "time/iter" counts NumIter, not the steps taken.
void BM_BuiltInMandelbrotNormalPeriodicity(benchmark::State& state) {
  TMandelbrotThread thread(fpDouble);
  std::int64_t iterations = 0;
  for (auto _ : state) iterations = thread.DrawView(0.5L);
  Report(state, iterations);
}
BENCHMARK(BM_BuiltInMandelbrotNormalPeriodicity)->Unit(benchmark::kMillisecond);

// The built-in Julia set's loop with the periodicity rule in C++: from z = pixel, s = |z|^2 of each step against
// the bailout; while the steps left r are below PerIter (unsigned), z is saved when r has no bit in common with
// PerAnd (after PerInc saves PerAnd widens; PerInc runs on across pixels) and compared with the saved value
// otherwise: a difference of at most PerDiff in both parts ends the loop as inside. Returns NumIter.
struct TNativePeriodicity {
  double PerDiff;
  std::uint32_t PerIter = 0;
  std::int32_t PerInc = kPerInc;
};

std::int32_t IterateJuliaPeriodic(double zr, double zi, TNativePeriodicity& per) {
  constexpr auto cr = static_cast<double>(testing::kJuliaFullSeedRe);
  constexpr auto ci = static_cast<double>(testing::kJuliaFullSeedIm);
  double sr = 0, si = 0;
  std::uint32_t r = kMaxIter - 1, perAnd = kPerAnd;
  for (;;) {
    const double t = zr * zr, u = zi * zi, s = t + u, p = zr * zi;
    zr = (t - u) + cr;
    zi = (p + p) + ci;
    if (s > 4) break;
    if (--r == 0) break;
    if (r < per.PerIter) {
      if ((r & perAnd) != 0) {
        if (!(std::fabs(sr - zr) > per.PerDiff) && !(std::fabs(si - zi) > per.PerDiff)) {
          r = 0;
          break;
        }
      } else {
        sr = zr;
        si = zi;
        if (--per.PerInc == 0) {
          per.PerInc = kPerInc;
          perAnd = 2 * perAnd + 1;
        }
      }
    }
  }
  return kMaxIter - static_cast<std::int32_t>(r);
}

// J-full in the C++ loop, each pixel taken from the record as the grid driver sets it for the built-in routine;
// with numIters, each pixel's NumIter is appended to it.
std::int64_t DrawJuliaNative(TMandelbrotThread& thread, std::vector<std::int32_t>* numIters = nullptr) {
  const auto* record = reinterpret_cast<const TDoubleFractalVars*>(thread.Record());
  TNativePeriodicity per{thread.PerDiff(0.5L)};
  std::int64_t iterations = 0;
  thread.ForEachPixel([&] {
    const std::int32_t numIter = IterateJuliaPeriodic(record->Pixel.R, record->Pixel.I, per);
    iterations += numIter;
    per.PerIter = static_cast<std::uint32_t>(NextPerIter(numIter));
    if (numIters) numIters->push_back(numIter);
  });
  return iterations;
}

// The built-in routine and the C++ loop must agree on every pixel, or the comparison means nothing.
bool JuliaLoopsAgree() {
  TMandelbrotThread thread(fpDouble, kBuiltInJulia);
  std::vector<std::int32_t> builtIn, native;
  thread.DrawView(0.5L, &builtIn);
  DrawJuliaNative(thread, &native);
  return builtIn == native;
}

void BM_BuiltInJuliaNormalPeriodicity(benchmark::State& state) {
  if (!JuliaLoopsAgree()) return state.SkipWithError("the built-in routine and the C++ loop disagree");
  TMandelbrotThread thread(fpDouble, kBuiltInJulia);
  std::int64_t iterations = 0;
  for (auto _ : state) iterations = thread.DrawView(0.5L);
  Report(state, iterations);
}
BENCHMARK(BM_BuiltInJuliaNormalPeriodicity)->Unit(benchmark::kMillisecond);

void BM_NativeJuliaNormalPeriodicity(benchmark::State& state) {
  TMandelbrotThread thread(fpDouble, kBuiltInJulia);
  std::int64_t iterations = 0;
  for (auto _ : state) iterations = DrawJuliaNative(thread);
  Report(state, iterations);
}
BENCHMARK(BM_NativeJuliaNormalPeriodicity)->Unit(benchmark::kMillisecond);

// With the corpus's Loop_Sum as the outside coloring: its LOOP code adds |z| of every iterate.
void BM_BuiltInMandelbrotOutsideLoopCode(benchmark::State& state) {
  TMandelbrotThread thread(fpDouble);
  TOutsideColoring coloring(&thread.Root());
  coloring.FloatConfig().Assign(thread.Config());
  coloring.AssignFormula(nullptr, testing::CorpusFolder() + "/Colorings.zcl", "Loop_Sum", nullptr,
                         TFormulaAssignContext::facFormulaParameters);
  if (coloring.ContainsErrors() || !coloring.LoopRoutine()) {
    state.SkipWithError("the coloring did not compile");
    return;
  }
  coloring.InitializeData(thread.Record());
  std::int64_t iterations = 0;
  for (auto _ : state) iterations = thread.DrawView();
  coloring.FinalizeData(thread.Record());
  Report(state, iterations);
}
BENCHMARK(BM_BuiltInMandelbrotOutsideLoopCode)->Unit(benchmark::kMillisecond);

// fractalnow draws the same view (centre -0.75 + 0i, spans 3.5 x 2.5, escape radius 2) at 1920 x 1080 with one
// thread and no interpolation between pixels, coloured by the plain iteration count; the time includes its start
// and the picture file it writes.
void BM_FractalNowMandelbrotDouble(benchmark::State& state) {
  testing::RunFractalNow(state, "F075\nMANDELBROT\n-0.75 0 3.5 2.5\n2 " + std::to_string(kMaxIter) + "\n",
                         {"-l", "double"}, testing::kFullWidth, testing::kFullHeight);
  state.counters["time/image"] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FractalNowMandelbrotDouble)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zt
