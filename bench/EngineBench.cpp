// Engine benchmarks: a 1920-pixel index line through the colour table, and its 2 x 2 average in linear light; the
// built-in Mandelbrot (through the fractal formula, double, periodicity off) over every pixel of M-full (1920 x
// 1080, 1000 iterations) through the calculation engine with the linear method, on 1 to N worker threads. Its
// "time/iter" is the time per iteration, to be set beside zt_bench_compiler's BM_MandelbrotNativeDouble, and
// "time/image" the whole view, beside zt_bench_layers' BM_FractalNowMandelbrotDouble.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "bench/BenchLayer.h"
#include "engine/calculation/CalculateEngine.h"
#include "engine/calculation/CalculateManager.h"
#include "engine/display/LineConversions.h"
#include "engine/tests/support/TestCalculatePolicy.h"
#include "engine/tests/support/TestEngineOwner.h"
#include "layers/Gradient.h"
#include "layers/tests/support/GridDriver.h"

namespace zt {
namespace {

constexpr int kLineWidth = 1920;

std::vector<std::uint16_t> IndexLine(int count) {
  std::vector<std::uint16_t> line(count);
  for (int i = 0; i < count; ++i) line[i] = static_cast<std::uint16_t>((i * 7919) % kGradientEntries);
  return line;
}

void BM_IndexLineToColors(benchmark::State& state) {
  TGradient gradient(nullptr);
  const std::vector<std::uint16_t> line = IndexLine(kLineWidth);
  std::vector<TRGBAColor> colors(kLineWidth);
  for (auto _ : state) {
    IndexLineToColors(line.data(), colors.data(), kLineWidth, gradient.Table());
    benchmark::DoNotOptimize(colors.data());
  }
  state.SetItemsProcessed(state.iterations() * kLineWidth);
}
BENCHMARK(BM_IndexLineToColors);

void BM_AverageIndexLines2x2(benchmark::State& state) {
  TGradient gradient(nullptr);
  const std::vector<std::uint16_t> line1 = IndexLine(2 * kLineWidth), line2 = IndexLine(2 * kLineWidth);
  std::vector<TRGBAColor> colors(kLineWidth);
  for (auto _ : state) {
    AverageIndexLines2x2(line1.data(), line2.data(), colors.data(), kLineWidth, gradient.Table());
    benchmark::DoNotOptimize(colors.data());
  }
  state.SetItemsProcessed(state.iterations() * kLineWidth);
}
BENCHMARK(BM_AverageIndexLines2x2);

// One strip's calculation thread of the formula: the grid driver puts each pixel's position into the record (the
// mapping's part), the formula runs, and its iteration count is the pixel's index.
class TFormulaEvaluator : public TStripEvaluator {
 public:
  TFormulaEvaluator(TFormula& formula, std::atomic<std::int64_t>& iterations)
      : FFormula(formula), FIterations(iterations) {}

  void Run(TCompute& strip, void (*pass)(TCompute& strip)) override {
    testing::TFormulaThread thread(FFormula);
    testing::TGridDriver grid = thread.Grid(testing::kMandelbrotFull, strip.Image().Width(), strip.Image().Height(),
                                            testing::kFullMaxIter);
    FStrip = &strip;
    FThread = &thread;
    FGrid = &grid;
    FCount = 0;
    pass(strip);
    FIterations += FCount;
  }
  void ComputePixel(std::int32_t x, std::int32_t y) override {
    FGrid->SetPixel(x, y);
    const std::int32_t iterations = FThread->Run();
    FCount += iterations;
    FStrip->Image().SetIndex(x, y, iterations);
    if (!FStrip->Terminated()) FStrip->Statistics().ReportPixel(iterations);
  }
  TFloatColor ComputeSample(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override { return {}; }
  void Terminate() override {}

 private:
  TFormula& FFormula;
  std::atomic<std::int64_t>& FIterations;
  TCompute* FStrip = nullptr;
  testing::TFormulaThread* FThread = nullptr;
  testing::TGridDriver* FGrid = nullptr;
  std::int64_t FCount = 0;
};

void BM_EngineMandelbrotDouble(benchmark::State& state) {
  const auto threads = static_cast<std::int32_t>(state.range(0));
  testing::TBenchLayer layer(fpDouble);
  layer.Formula.LoadMandelbrot();
  layer.Prepare(testing::kFullMaxIter);
  std::atomic<std::int64_t> iterations{0};
  auto policy = MakeInterfaced<TTestCalculatePolicy>();
  auto manager = MakeInterfaced<TCalculateManager>(*policy, [threads] { return TThreadLimits{threads, threads}; });
  policy->SetPolicyManager(TInterfacePtr<ICalculatePolicyManager>(manager));
  testing::TTestEngineOwner owner(*policy, fmLinear, testing::kFullWidth, testing::kFullHeight,
                                  TLayerImageFormat::lfIndex,
                                  [&] { return std::make_unique<TFormulaEvaluator>(layer.Formula, iterations); });
  TInterfacePtr<ICalculateEngine> engine = CreateCalculateEngine(owner, owner.Statistics());
  const TRect whole{0, 0, testing::kFullWidth, testing::kFullHeight};
  std::int32_t runs = 0;
  std::int64_t perImage = 0;
  for (auto _ : state) {
    iterations = 0;
    owner.Statistics().Start(testing::kFullWidth * testing::kFullHeight, testing::kFullMaxIter);
    engine->Reset();
    engine->Start(whole, {}, 0);
    if (!owner.WaitForEnds(++runs, std::chrono::minutes(10))) return state.SkipWithError("the run did not end");
    perImage = iterations.load();
  }
  engine.reset();
  state.counters["time/iter"] = benchmark::Counter(
      static_cast<double>(perImage), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["time/image"] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EngineMandelbrotDouble)
    ->DenseRange(1, static_cast<std::int64_t>(std::max(1u, std::thread::hardware_concurrency())))
    ->ArgNames({"threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace zt
