// The per-pixel Mandelbrot routine translated by the code generator from byte code, against the same loop written
// in C++ (double on SSE2, long double on the x87 stack), over a 1920x1080 view at 1000 iterations, periodicity
// off. Every eighth row and column is computed; the counter "time/iter" gives the time per iteration.
// With periodicity checking on, over a view that is mostly inside the set, against the C++ loop with the same rule;
// and the start and end of the per-pixel routine alone, with a formula whose bailout ends the loop at once
// ("time/pixel").

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "compiler/ExecutableCodeAssembler.h"
#include "compiler/tests/support/TestEngine.h"
#include "compiler/tests/support/TestFormula.h"
#include "compiler/tests/support/TestPixelRoutine.h"
#include "formula/tests/support/TestCorpus.h"
#include "formula/tests/support/TestFrontEnd.h"
#include "platform/CallingConvention.h"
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

// Periodicity checking as the engine runs it on every pixel after an inside one: from the second pass on, Z is
// saved when the counter has no bit in common with PerAnd (after PerInc saves PerAnd widens), and compared with the
// saved value otherwise; a difference of both parts, as singles, of at most PerDiff ends the loop as inside.
const testing::TFormulaRun::TPeriodicity kPeriodicity{kMaxIter, 1, 8, 1e-12f};

template <class TPixelFn>
void ForEachInsidePixel(TPixelFn pixel) {
  // Around the main cardioid and the period-2 bulb: most pixels are inside.
  for (int y = 0; y < kHeight; y += kStep) {
    for (int x = 0; x < kWidth; x += kStep) pixel(-1.6L + 1.9L * x / kWidth, -0.9L + 1.8L * y / kHeight);
  }
}

// The loop above with the per-pixel routine's periodicity rule: the passes it makes, and NumIter in numIter.
std::int32_t IteratePeriodic(double cr, double ci, std::int32_t& numIter) {
  double zr = 0, zi = 0, sr = 0, si = 0;
  std::uint32_t counter = kMaxIter, perAnd = static_cast<std::uint32_t>(kPeriodicity.And);
  std::int32_t perInc = kPeriodicity.Inc, passes = 0;
  for (;;) {
    const double t = zr * zr, u = zi * zi;
    const double r = (t - u) + cr;
    const double p = zr * zi;
    zi = (p + p) + ci;
    zr = r;
    ++passes;
    if (zr * zr + zi * zi > 4) break;
    if (counter < static_cast<std::uint32_t>(kPeriodicity.Iter)) {
      if ((counter & perAnd) == 0) {
        sr = zr;
        si = zi;
        if (--perInc == 0) {
          perAnd = 2 * perAnd + 1;
          perInc = kPeriodicity.Inc;
        }
      } else {
        const float a = static_cast<float>(std::fabs(zr - sr)), b = static_cast<float>(std::fabs(zi - si));
        const float larger = a > b ? a : b;
        if (!(larger > kPeriodicity.Diff)) {
          counter = 0;
          break;
        }
      }
    }
    if (--counter == 0) break;
  }
  numIter = kMaxIter - static_cast<std::int32_t>(counter);
  return passes;
}

// The number of passes of the C++ loop; the compiled routine, which makes the same, must end each pixel with the
// same NumIter.
void PeriodicFromText(benchmark::State& state) {
  auto kind = testing::CreateFormulaKind();
  TAnimationContainer root(DummyAnimationController());
  testing::TTestFormula formula(&root, *kind);
  formula.Assign(testing::CorpusFolder() + "/Fractals.zfm", "Mandelbrot");
  testing::TFormulaRun run(formula);
  run.SetPeriodicity(kPeriodicity);
  std::int64_t passes = 0;
  bool same = true;
  ForEachInsidePixel([&](long double cr, long double ci) {
    std::int32_t numIter;
    passes += IteratePeriodic(static_cast<double>(cr), static_cast<double>(ci), numIter);
    same = same && run.Iterate(cr, ci, kMaxIter) == numIter;
  });
  if (!same) state.SkipWithError("the compiled routine and the C++ loop disagree");
  for (auto _ : state) {
    ForEachInsidePixel([&](long double cr, long double ci) { benchmark::DoNotOptimize(run.Iterate(cr, ci, kMaxIter)); });
  }
  Report(state, passes);
}

void PeriodicNative(benchmark::State& state) {
  std::int64_t passes = 0;
  for (auto _ : state) {
    passes = 0;
    ForEachInsidePixel([&](long double cr, long double ci) {
      std::int32_t numIter;
      passes += IteratePeriodic(static_cast<double>(cr), static_cast<double>(ci), numIter);
      benchmark::DoNotOptimize(numIter);
    });
  }
  Report(state, passes);
}

ZT_MSABI void NoColoringStep(PCommonFractalVars) {}

// A formula whose bailout ends the loop in its first pass, run as the engine runs a pixel (through the entry that
// recovers faults): what a pixel costs besides its iterations, that is the start and end code, the formula's init
// and its one pass, and the calls of colorings that do nothing.
void EntryAndExit(benchmark::State& state, TFloatPrecision precision) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "zt_bench_entry_exit.zfm";
  std::ofstream(file) << "Immediate {\ninit:\n  z = #pixel\nloop:\n  z = sqr(z)\nbailout:\n  |z| > 1e300\n}\n";
  auto kind = testing::CreateFormulaKind();
  TAnimationContainer root(DummyAnimationController());
  testing::TTestFormula formula(&root, *kind);
  formula.FloatConfig().SetPrecision(precision);
  formula.Assign(file.string(), "Immediate");
  std::filesystem::remove(file);
  if (formula.ContainsErrors()) return state.SkipWithError("the formula does not compile");
  testing::TFormulaRun run(formula);
  run.Iterate(0.5L, 0.25L, kMaxIter);  // the pixel, the iteration limit and the block's entry
  PCommonFractalVars fv = run.Record();
  fv->InInit = fv->OutInit = fv->InFinal = fv->OutFinal = NoColoringStep;
  TExecutableCodeAssembler& routine = *formula.Routine();
  std::int64_t pixels = 0;
  for (auto _ : state) {
    routine.Call(fv);
    ++pixels;
  }
  if (fv->NumIter != 0) state.SkipWithError("the bailout does not end the loop at once");
  state.counters["time/pixel"] =
      benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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

void BM_MandelbrotPeriodicityFromTextDouble(benchmark::State& state) { PeriodicFromText(state); }
void BM_MandelbrotPeriodicityNativeDouble(benchmark::State& state) { PeriodicNative(state); }
void BM_PixelRoutineEntryAndExitDouble(benchmark::State& state) { EntryAndExit(state, fpDouble); }
void BM_PixelRoutineEntryAndExitExtended(benchmark::State& state) { EntryAndExit(state, fpExtended); }
BENCHMARK(BM_MandelbrotPeriodicityFromTextDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MandelbrotPeriodicityNativeDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelRoutineEntryAndExitDouble);
BENCHMARK(BM_PixelRoutineEntryAndExitExtended);

}  // namespace
