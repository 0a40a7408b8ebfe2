// The mapping's per-pixel entry point in double: the pixel mapped to the plane, then 0, 1 or 3 trivial compiled
// transformations (each moves the pixel by a parameter), as a strip calls it for every pixel.

#include <benchmark/benchmark.h>

#include "compiler/Compiler.h"
#include "compiler/FractalVars.h"
#include "formula/tests/support/TestCorpus.h"
#include "layers/Mapping.h"
#include "values/Animation.h"

namespace zt {
namespace {

void BM_MappingApplyDouble(benchmark::State& state) {
  InitializeCompiler();
  TAnimationContainer root(DummyAnimationController());
  TMapping mapping(&root);
  mapping.SetVirtualWidth(640);
  mapping.SetVirtualHeight(480);
  mapping.Angle().SetValue("30");
  for (int i = 0; i < state.range(0); ++i) mapping.AddTransform(testing::CorpusFolder() + "/Transforms.zxf", "Shift");
  PCommonFractalVars fv = CreateFractalVars(mapping.FloatConfig());
  auto* record = reinterpret_cast<PDoubleFractalVars>(fv);
  mapping.InitializeData(fv);
  mapping.ExecuteGlobalCode(fv);
  double x = 0, y = 0;
  for (auto _ : state) {
    record->ScreenPixel = {x, y};
    benchmark::DoNotOptimize(mapping.Apply(fv));
    benchmark::DoNotOptimize(record->Pixel);
    if (++x == 640) {
      x = 0;
      if (++y == 480) y = 0;
    }
  }
  mapping.FinalizeData(fv);
  FreeFractalVars(fv);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MappingApplyDouble)->Arg(0)->Arg(1)->Arg(3)->ArgNames({"transforms"});

}  // namespace
}  // namespace zt
