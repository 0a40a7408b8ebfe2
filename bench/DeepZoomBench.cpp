// Deep zooms: the built-in Mandelbrot at magnification 1e100 around the Misiurewicz point i (320 x 180 pixel
// centres, 600 iterations, bailout 4, 125 decimals), one thread. "time/pixel" per pixel, "time/iter" per
// iteration counted as NumIter.
// - BM_DeepZoomPerturbed: the layer's formula object as a strip runs it: perturbation against the reference
//   points it makes, with series approximation (its skipped iterations count in NumIter);
// - BM_DeepZoomPerturbedIterations: the double perturbation routine alone against one reference orbit, without
//   series approximation, to be set beside BM_BuiltInMandelbrot/Double's time per plain iteration;
// - BM_DeepZoomFullPrecision: our arbitrary-precision routine on every 16th pixel of every 16th row;
// - BM_DeepZoomMpfr: a bare MPFR loop of the same z^2 + c at our numbers' bit count over the same pixels;
// - BM_FractalNowDeepZoomMp: the fractalnow program with its MPFR floats at that bit count on the same view at
//   80 x 45 (one thread, every pixel computed), as an outside yardstick;
// - BM_StartUpDeepZoom: the start-up document's layer (the shipped Mandelbrot with the start-up entry's centre and
//   250 iterations) at magnification 1e100, every pixel of 320 x 180, one thread: "shipped" as shipped
//   (perturbation), "plain" forced to plain arbitrary precision (perturbation switched off in the settings), and
//   "builtin" the built-in Mandelbrot on the same view (perturbation with series approximation), for comparison.

#include <benchmark/benchmark.h>

#include <mpfr.h>

#include <string>
#include <vector>

#include "bench/BenchLayer.h"
#include "bench/FractalNow.h"
#include "compiler/RefPoints.h"
#include "layers/BuiltInFormula.h"
#include "foundation/settings/ConfigManager.h"
#include "layers/tests/support/GridDriver.h"
#include "layers/tests/support/TestEnvironment.h"
#include "values/HugeFloatMath.h"

namespace zt {
namespace {

constexpr testing::TDeepView kView{"0", "1", 100, 600};
constexpr int kDecimals = 125;
constexpr int kWidth = 320, kHeight = 180;
constexpr int kSample = 16;

void Report(benchmark::State& state, std::int64_t pixels, std::int64_t iterations) {
  using benchmark::Counter;
  state.counters["time/pixel"] =
      Counter(static_cast<double>(pixels), Counter::kIsIterationInvariantRate | Counter::kInvert);
  state.counters["time/iter"] =
      Counter(static_cast<double>(iterations), Counter::kIsIterationInvariantRate | Counter::kInvert);
}

struct TDeepLayer : testing::TBenchLayer {
  TDeepLayer() : TBenchLayer(fpHuge) {
    Config.SetDecimals(kDecimals);
    Formula.LoadMandelbrot();
    Constants.Magnification().SetValue("1e100");
    Prepare(kView.MaxIter);
  }
};

void BM_DeepZoomPerturbed(benchmark::State& state) {
  TDeepLayer layer;
  std::int64_t iterations = 0;
  for (auto _ : state) {
    // Every image makes its reference points anew, as a calculation thread of its own.
    layer.Prepare(kView.MaxIter);
    testing::TFormulaThread thread(layer.Formula);
    testing::THugeGridDriver grid(thread.Engine(), kView, kDecimals, kWidth, kHeight);
    iterations = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        grid.SetPixel(x, y);
        iterations += thread.Run();
      }
    }
  }
  state.counters["references"] = layer.Formula.RefPoints().TotalRefPoints();
  Report(state, std::int64_t{kWidth} * kHeight, iterations);
}
BENCHMARK(BM_DeepZoomPerturbed)->Unit(benchmark::kMillisecond);

void BM_DeepZoomPerturbedIterations(benchmark::State& state) {
  TDeepLayer layer;
  testing::TFormulaThread thread(layer.Formula);
  testing::THugeGridDriver grid(thread.Engine(), kView, kDecimals, kWidth, kHeight);
  PHugeFractalVars fv = thread.Engine().HugeRecord();
  // The reference: the centre pixel, calculated in full precision with its orbit.
  grid.SetPixel(kWidth / 2, kHeight / 2);
  std::unique_ptr<THugeRefPoint> reference = fv->RefPoints->CreateRefPoint(fv);
  fv->Common.PerturbOrbitEntry = reference->Orbit;
  BuiltInManager().GetFormula(kBuiltInMandelbrot).Run(&fv->Common, fpHuge);
  reference->NumIter = fv->Common.NumIter;
  const TBuiltInFormula& builtIn = BuiltInManager().GetFormula(kBuiltInMandelbrot);
  // The pixels' differences from the reference, computed beforehand: the loop times the routine alone.
  std::vector<TDoubleComplex> differences;
  THugeFloatMath dr(kDecimals), di(kDecimals);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      grid.SetPixel(x, y);
      dr.Assign(*fv->PixelR);
      dr.Subtract(*reference->PixelR);
      di.Assign(*fv->PixelI);
      di.Subtract(*reference->PixelI);
      differences.push_back({static_cast<double>(dr.GetFloat()), static_cast<double>(di.GetFloat())});
    }
  }
  auto* record = reinterpret_cast<PDoubleFractalVars>(fv);
  fv->SAInfo = nullptr;
  std::int64_t iterations = 0, glitches = 0;
  for (auto _ : state) {
    iterations = glitches = 0;
    for (const TDoubleComplex& difference : differences) {
      record->DPixel = difference;
      fv->Common.MaxIter = kView.MaxIter;
      fv->Common.PerturbValid = true;
      fv->Common.PerturbOrbitEntry = reference->Orbit;
      builtIn.RunPerturbation(&fv->Common, fpDouble);
      iterations += fv->Common.NumIter;
      glitches += !fv->Common.PerturbValid;
    }
  }
  fv->Common.PerturbOrbitEntry = nullptr;
  state.counters["glitches"] = static_cast<double>(glitches);
  Report(state, std::int64_t{kWidth} * kHeight, iterations);
}
BENCHMARK(BM_DeepZoomPerturbedIterations)->Unit(benchmark::kMillisecond);

// The sampled pixels as decimal texts.
std::vector<std::pair<std::string, std::string>> SampledPixels(testing::TFormulaThread& thread) {
  testing::THugeGridDriver grid(thread.Engine(), kView, kDecimals, kWidth, kHeight);
  PHugeFractalVars fv = thread.Engine().HugeRecord();
  std::vector<std::pair<std::string, std::string>> pixels;
  for (int y = kSample / 2; y < kHeight; y += kSample) {
    for (int x = kSample / 2; x < kWidth; x += kSample) {
      grid.SetPixel(x, y);
      pixels.emplace_back(fv->PixelR->GetText(), fv->PixelI->GetText());
    }
  }
  return pixels;
}

// The bits of our numbers at kDecimals.
mpfr_prec_t HugeBits() { return 32 * THugeFloatBase(kDecimals).Count(); }

void BM_DeepZoomFullPrecision(benchmark::State& state) {
  TDeepLayer layer;
  testing::TFormulaThread thread(layer.Formula);
  const auto pixels = SampledPixels(thread);
  PHugeFractalVars fv = thread.Engine().HugeRecord();
  const TBuiltInFormula& builtIn = BuiltInManager().GetFormula(kBuiltInMandelbrot);
  std::int64_t iterations = 0;
  for (auto _ : state) {
    iterations = 0;
    for (const auto& [re, im] : pixels) {
      fv->PixelR->SetText(re);
      fv->PixelI->SetText(im);
      fv->Common.MaxIter = kView.MaxIter;
      builtIn.Run(&fv->Common, fpHuge);
      iterations += fv->Common.NumIter;
    }
  }
  Report(state, static_cast<std::int64_t>(pixels.size()), iterations);
}
BENCHMARK(BM_DeepZoomFullPrecision)->Unit(benchmark::kMillisecond);

void BM_DeepZoomMpfr(benchmark::State& state) {
  TDeepLayer layer;
  testing::TFormulaThread thread(layer.Formula);
  const auto pixels = SampledPixels(thread);
  const mpfr_prec_t bits = HugeBits();
  mpfr_t zr, zi, cr, ci, t, u, s;
  mpfr_inits2(bits, zr, zi, cr, ci, t, u, s, static_cast<mpfr_ptr>(nullptr));
  std::int64_t iterations = 0;
  for (auto _ : state) {
    iterations = 0;
    for (const auto& [re, im] : pixels) {
      mpfr_set_str(cr, re.c_str(), 10, MPFR_RNDN);
      mpfr_set_str(ci, im.c_str(), 10, MPFR_RNDN);
      mpfr_set_zero(zr, 1);
      mpfr_set_zero(zi, 1);
      std::int32_t r = kView.MaxIter;
      for (;;) {
        mpfr_sqr(t, zr, MPFR_RNDN);
        mpfr_sqr(u, zi, MPFR_RNDN);
        mpfr_add(s, t, u, MPFR_RNDN);
        mpfr_mul(zi, zr, zi, MPFR_RNDN);
        mpfr_mul_2ui(zi, zi, 1, MPFR_RNDN);
        mpfr_add(zi, zi, ci, MPFR_RNDN);
        mpfr_sub(zr, t, u, MPFR_RNDN);
        mpfr_add(zr, zr, cr, MPFR_RNDN);
        if (mpfr_cmp_ui(s, 4) >= 0) break;
        if (--r == 0) break;
      }
      iterations += kView.MaxIter - r;
    }
  }
  mpfr_clears(zr, zi, cr, ci, t, u, s, static_cast<mpfr_ptr>(nullptr));
  state.counters["bits"] = static_cast<double>(bits);
  Report(state, static_cast<std::int64_t>(pixels.size()), iterations);
}
BENCHMARK(BM_DeepZoomMpfr)->Unit(benchmark::kMillisecond);

void BM_FractalNowDeepZoomMp(benchmark::State& state) {
  constexpr int kSmallWidth = 80, kSmallHeight = 45;
  // Spans of the same view: 2.5 / 10^100 high, 16:9.
  testing::RunFractalNow(state,
                         "F075\nMANDELBROT\n0 1 4.444444444444444444444444444e-100 2.5e-100\n2 " +
                             std::to_string(kView.MaxIter) + "\n",
                         {"-l", "mp", "-L", std::to_string(HugeBits())}, kSmallWidth, kSmallHeight);
  state.counters["time/pixel"] = benchmark::Counter(
      kSmallWidth * kSmallHeight, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FractalNowDeepZoomMp)->Unit(benchmark::kMillisecond)->UseRealTime();

enum TStartUpVariant { kPlain, kShipped, kBuiltIn };

void BM_StartUpDeepZoom(benchmark::State& state, TStartUpVariant variant) {
  static const bool prepared = testing::PrepareLayerTestEnvironment();
  if (!prepared) {
    state.SkipWithError("no settings folder");
    return;
  }
  const bool perturbed = variant != kPlain;
  // The start-up entry ("Default" of the shipped parameters): its centre and maximum iterations.
  constexpr testing::TDeepView kStartUp{"-0.75", "0", 100, 250};
  testing::TBenchLayer layer(fpHuge);
  layer.Config.SetDecimals(kDecimals);
  if (variant == kBuiltIn)
    layer.Formula.LoadMandelbrot();
  else
    layer.Bind(layer.Formula, ZT_SHIPPED_FORMULAS "/Standard.zfm", "Mandelbrot");
  layer.Constants.Magnification().SetValue("1e100");
  ConfigManager()->Fractal().SetEnablePerturbation(perturbed);
  std::int64_t iterations = 0;
  for (auto _ : state) {
    layer.Prepare(kStartUp.MaxIter);
    testing::TFormulaThread thread(layer.Formula);
    testing::THugeGridDriver grid(thread.Engine(), kStartUp, kDecimals, kWidth, kHeight);
    iterations = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        grid.SetPixel(x, y);
        iterations += thread.Run();
      }
    }
  }
  if (layer.Formula.IsPerturbActive() != perturbed) state.SkipWithError("perturbation not as asked");
  ConfigManager()->Fractal().SetEnablePerturbation(true);
  state.counters["references"] = layer.Formula.RefPoints().TotalRefPoints();
  Report(state, std::int64_t{kWidth} * kHeight, iterations);
}
BENCHMARK_CAPTURE(BM_StartUpDeepZoom, shipped, kShipped)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartUpDeepZoom, plain, kPlain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartUpDeepZoom, builtin, kBuiltIn)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt
