// The per-pixel Mandelbrot routine translated by the code generator from byte code, against the same loop written
// in C++ (double on SSE2, long double on the x87 stack), over a 1920x1080 view at 1000 iterations, periodicity
// off. Every eighth row and column is computed; the counter "time/iter" gives the time per iteration.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "compiler/tests/support/TestEngine.h"
#include "compiler/tests/support/TestFormula.h"
#include "compiler/tests/support/TestPixelRoutine.h"
#include "formula/tests/support/TestCorpus.h"
#include "formula/tests/support/TestFrontEnd.h"
#include "values/Animation.h"

namespace {

using namespace zt;

constexpr int kWidth = 1920, kHeight = 1080, kStep = 8, kMaxIter = 1000;

template <class TPixelFn>
void ForEachPixel(TPixelFn pixel) {
  for (int y = 0; y < kHeight; y += kStep) {
    for (int x = 0; x < kWidth; x += kStep) {
      pixel(-2.5L + 3.5L * x / kWidth, -1.0L + 2.0L * y / kHeight);
    }
  }
}

template <class T>
std::int32_t Iterate(T cr, T ci) {
  T zr = 0, zi = 0;
  std::int32_t n = 0;
  while (n < kMaxIter) {
    const T t = zr * zr, u = zi * zi;
    const T r = (t - u) + cr;
    const T p = zr * zi;
    zi = (p + p) + ci;
    zr = r;
    ++n;
    if (zr * zr + zi * zi >= 4) break;
  }
  return n;
}

// The time per Mandelbrot iteration (shown in seconds with an SI prefix).
void Report(benchmark::State& state, std::int64_t iterations) {
  state.counters["time/iter"] = benchmark::Counter(
      static_cast<double>(iterations), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Generated(benchmark::State& state, TFloatPrecision precision,
               testing::TSectionSource source = testing::TSectionSource::ByteCode) {
  testing::TTestMandelbrot routine(precision, source);
  testing::TTestEngine engine(precision);
  PCommonFractalVars fv = engine.Record();
  testing::TTestMandelbrot::SetColorings(fv);
  std::int64_t iterations = 0;
  for (auto _ : state) {
    iterations = 0;
    ForEachPixel([&](long double cr, long double ci) {
      engine.SetPixel(0, 0, 1, 1, kMaxIter);
      iterations += routine.Iterate(fv, cr, ci);
      testing::TTestMandelbrot::Finals().clear();
    });
  }
  Report(state, iterations);
}

template <class T>
void Native(benchmark::State& state) {
  std::int64_t iterations = 0;
  for (auto _ : state) {
    iterations = 0;
    ForEachPixel([&](long double cr, long double ci) {
      iterations += Iterate<T>(static_cast<T>(cr), static_cast<T>(ci));
    });
    benchmark::DoNotOptimize(iterations);
  }
  Report(state, iterations);
}

// The corpus's Mandelbrot compiled from its text by the compiler object: the same loop as the hand-built byte code.
void FromText(benchmark::State& state, TFloatPrecision precision) {
  auto kind = testing::CreateFormulaKind();
  TAnimationContainer root(DummyAnimationController());
  testing::TTestFormula formula(&root, *kind);
  formula.FloatConfig().SetPrecision(precision);
  formula.Assign(testing::CorpusFolder() + "/Fractals.zfm", "Mandelbrot");
  testing::TFormulaRun run(formula);
  std::int64_t iterations = 0;
  for (auto _ : state) {
    iterations = 0;
    ForEachPixel([&](long double cr, long double ci) { iterations += run.Iterate(cr, ci, kMaxIter); });
  }
  Report(state, iterations);
}

void BM_MandelbrotGeneratedDouble(benchmark::State& state) { Generated(state, fpDouble); }
void BM_MandelbrotFromTextDouble(benchmark::State& state) { FromText(state, fpDouble); }
void BM_MandelbrotFromTextExtended(benchmark::State& state) { FromText(state, fpExtended); }
void BM_MandelbrotGeneratedExtended(benchmark::State& state) { Generated(state, fpExtended); }
void BM_MandelbrotNativeDouble(benchmark::State& state) { Native<double>(state); }
// The same routine with sections written directly with the encoder: what the framing alone costs.
void BM_MandelbrotEncoderDouble(benchmark::State& state) {
  Generated(state, fpDouble, testing::TSectionSource::Encoder);
}
void BM_MandelbrotEncoderExtended(benchmark::State& state) {
  Generated(state, fpExtended, testing::TSectionSource::Encoder);
}
void BM_MandelbrotNativeExtended(benchmark::State& state) { Native<long double>(state); }

BENCHMARK(BM_MandelbrotGeneratedDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MandelbrotFromTextDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MandelbrotFromTextExtended)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MandelbrotEncoderDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MandelbrotNativeDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MandelbrotGeneratedExtended)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MandelbrotEncoderExtended)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MandelbrotNativeExtended)->Unit(benchmark::kMillisecond);

}  // namespace
