// Layer content benchmarks: a full refill of the gradient's colour channels (3 x 25,600 cubic evaluations), the
// float evaluation of the gradient and the coloring mapper's index mapping.

#include <benchmark/benchmark.h>

#include "layers/ColoringMapper.h"
#include "layers/Gradient.h"
#include "layers/GradientInterpolator.h"

namespace zt {
namespace {

void BM_GradientColorRefill(benchmark::State& state) {
  TGradient gradient(nullptr);
  gradient.Color().SetSmooth(state.range(0) != 0);
  for (auto _ : state) {
    gradient.Color().UpdateTable(nullptr);
    benchmark::DoNotOptimize(gradient.Table().data());
  }
  state.SetItemsProcessed(state.iterations() * 3 * kGradientEntries / 2);
}
BENCHMARK(BM_GradientColorRefill)->Arg(1)->Arg(0)->ArgNames({"smooth"});

void BM_GradientInterpolator(benchmark::State& state) {
  TGradient gradient(nullptr);
  TGradientInterpolator interpolator;
  interpolator.Initialize(gradient);
  float index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(interpolator.IndexToColor(index));
    index += 0.0013f;
    if (index >= 1) index -= 1;
  }
}
BENCHMARK(BM_GradientInterpolator);

}  // namespace
}  // namespace zt
