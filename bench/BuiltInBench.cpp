// The built-in Mandelbrot over every pixel of the standard view (re -2.5 .. 1, im -1.25 .. 1.25, pixel centres of
// 1920 x 1080, 1000 iterations, bailout 4), one thread: with periodicity checking off in double and extended
// precision and in double with an outside coloring whose LOOP code runs every iteration; in double with the
// layer's default periodicity checking; and the same picture drawn by the fractalnow program (one thread, every
// pixel computed) as an outside yardstick. "time/iter" is the time per iteration, to be set beside
// zt_bench_compiler's BM_MandelbrotNativeDouble; "time/image" the whole view.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "bench/FractalNow.h"
#include "compiler/tests/support/TestEngine.h"
#include "formula/Params.h"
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

// One thread's record and data block for the built-in Mandelbrot with start 0 and bailout 4.
class TMandelbrotThread {
 public:
  explicit TMandelbrotThread(TFloatPrecision precision)
      : FRoot(DummyAnimationController()),
        FFormula(BuiltInManager().GetFormula(kBuiltInMandelbrot)),
        FParams(&FRoot) {
    FConfig.SetPrecision(precision);
    FEngine = std::make_unique<testing::TTestEngine>(FConfig);
    FParams.AddParams(FFormula.Params());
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
  std::int64_t DrawView(long double periodicity = 0) {
    PCommonFractalVars fv = Record();
    const TFloatPrecision precision = FConfig.Precision();
    const testing::TGridView& view = testing::kMandelbrotFull;
    testing::TGridDriver grid(*FEngine, precision, view, testing::kFullWidth, testing::kFullHeight, kMaxIter);
    fv->NewPerInc = 4;  // Round(log10(1000)), at least 4
    fv->NewPerAnd = 2 * fv->NewPerInc + 1;
    fv->PerAnd = fv->NewPerAnd;
    fv->PerInc = fv->NewPerInc;
    fv->PerIter = 0;
    fv->PerDiff = static_cast<float>((view.ReMax - view.ReMin) / testing::kFullWidth * periodicity);
    std::int64_t iterations = 0;
    grid.ForEach([&](std::int32_t, std::int32_t) {
      FFormula.Run(fv, precision);
      iterations += fv->NumIter;
      if (periodicity != 0) fv->PerIter = fv->NumIter == kMaxIter ? -1 : std::max(kMaxIter - fv->NumIter - 10, 0);
    });
    return iterations;
  }

 private:
  TAnimationContainer FRoot;
  const TBuiltInFormula& FFormula;
  TFloatConfiguration FConfig;
  std::unique_ptr<testing::TTestEngine> FEngine;
  TParamList FParams;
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
