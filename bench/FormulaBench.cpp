// The fractal formula's per-pixel routine, one thread, "time/iter" the time per iteration: the corpus Mandelbrot
// through the formula object with colorings that have no code, over every pixel of M-full (1920 x 1080, 1000
// iterations, periodicity off), and over the pixels of the compiler's BM_MandelbrotFromText... (every eighth row
// and column of re -2.5 .. 1, im -1 .. 1), which measure the same loop assembled by the compiler's test double;
// the same with an outside coloring whose loop code is inlined; and what colorings with INIT and FINAL code add
// to a pixel, with a formula whose bailout ends the loop at once ("time/pixel").

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "compiler/FormulaConstants.h"
#include "formula/tests/support/TestCorpus.h"
#include "layers/Coloring.h"
#include "layers/Formula.h"
#include "bench/BenchLayer.h"
#include "layers/tests/support/GridDriver.h"
#include "values/Animation.h"

namespace zt {
namespace {

// The pixels of the compiler's benchmarks of the same loop.
constexpr testing::TGridView kCompilerView{-2.5L, 1.0L, -1.0L, 1.0L};
constexpr std::int32_t kCompilerStep = 8;

void ReportPerIteration(benchmark::State& state, std::int64_t iterations) {
  state.counters["time/iter"] = benchmark::Counter(
      static_cast<double>(iterations), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Mandelbrot(benchmark::State& state, TFloatPrecision precision, const char* outsideColoring,
                const testing::TGridView& view = testing::kMandelbrotFull, std::int32_t step = 1) {
  testing::TBenchLayer layer(precision);
  layer.Bind(layer.Formula, testing::CorpusFolder() + "/Fractals.zfm", "Mandelbrot");
  if (outsideColoring) layer.Bind(layer.Outside, testing::CorpusFolder() + "/Colorings.zcl", outsideColoring);
  layer.Prepare(testing::kFullMaxIter);
  if (layer.Formula.ContainsErrors() || layer.Outside.ContainsErrors()) {
    return state.SkipWithError("the corpus does not compile");
  }
  testing::TFormulaThread thread(layer.Formula);
  auto grid = thread.Grid(view, testing::kFullWidth, testing::kFullHeight, testing::kFullMaxIter);
  std::int64_t iterations = 0;
  for (auto _ : state) {
    iterations = 0;
    grid.ForEach([&](std::int32_t, std::int32_t) { iterations += thread.Run(); }, step);
  }
  ReportPerIteration(state, iterations);
}

void BM_FormulaMandelbrotDouble(benchmark::State& state) { Mandelbrot(state, fpDouble, nullptr); }
void BM_FormulaMandelbrotExtended(benchmark::State& state) { Mandelbrot(state, fpExtended, nullptr); }
void BM_FormulaMandelbrotCompilerViewDouble(benchmark::State& state) {
  Mandelbrot(state, fpDouble, nullptr, kCompilerView, kCompilerStep);
}
void BM_FormulaMandelbrotCompilerViewExtended(benchmark::State& state) {
  Mandelbrot(state, fpExtended, nullptr, kCompilerView, kCompilerStep);
}
void BM_FormulaMandelbrotLoopColoringDouble(benchmark::State& state) { Mandelbrot(state, fpDouble, "Loop_Sum"); }
void BM_FormulaMandelbrotLoopColoringExtended(benchmark::State& state) { Mandelbrot(state, fpExtended, "Loop_Sum"); }
BENCHMARK(BM_FormulaMandelbrotDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulaMandelbrotExtended)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulaMandelbrotCompilerViewDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulaMandelbrotCompilerViewExtended)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulaMandelbrotLoopColoringDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulaMandelbrotLoopColoringExtended)->Unit(benchmark::kMillisecond);

// Colorings: 0 without code, 1 the outside one with INIT and FINAL code, 2 both.
void PixelWithColorings(benchmark::State& state, TFloatPrecision precision) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const std::string formulas = (folder / "zt_bench_pixel.zfm").string();
  const std::string colorings = (folder / "zt_bench_pixel.zcl").string();
  std::ofstream(formulas) << "Immediate {\ninit:\n  z = #pixel\nloop:\n  z = sqr(z)\nbailout:\n  |z| > 1e300\n}\n";
  std::ofstream(colorings) << "Init_Final {\ninit:\n  float start = real(#pixel) + imag(#z)\nfinal:\n"
                              "  #index = start + #numiter * 0.01\n}\n";
  testing::TBenchLayer layer(precision);
  layer.Bind(layer.Formula, formulas, "Immediate");
  const std::int64_t withCode = state.range(0);
  if (withCode >= 1) layer.Bind(layer.Outside, colorings, "Init_Final");
  if (withCode >= 2) layer.Bind(layer.Inside, colorings, "Init_Final");
  layer.Prepare(testing::kFullMaxIter);
  std::filesystem::remove(formulas);
  std::filesystem::remove(colorings);
  if (layer.Formula.ContainsErrors() || layer.Outside.ContainsErrors() || layer.Inside.ContainsErrors()) {
    return state.SkipWithError("the entries do not compile");
  }
  testing::TFormulaThread thread(layer.Formula);
  auto grid = thread.Grid(testing::kMandelbrotFull, testing::kFullWidth, testing::kFullHeight, testing::kFullMaxIter);
  grid.SetPixel(100, 100);
  std::int64_t pixels = 0;
  for (auto _ : state) {
    thread.Run();
    ++pixels;
  }
  if (thread.Record()->NumIter != 0) state.SkipWithError("the bailout does not end the loop at once");
  state.counters["time/pixel"] =
      benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FormulaPixelColoringsDouble(benchmark::State& state) { PixelWithColorings(state, fpDouble); }
void BM_FormulaPixelColoringsExtended(benchmark::State& state) { PixelWithColorings(state, fpExtended); }
BENCHMARK(BM_FormulaPixelColoringsDouble)->DenseRange(0, 2)->ArgNames({"coded"});
BENCHMARK(BM_FormulaPixelColoringsExtended)->DenseRange(0, 2)->ArgNames({"coded"});

}  // namespace
}  // namespace zt
