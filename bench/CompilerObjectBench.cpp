// The compiler object over the corpus Mandelbrot: binding and compiling it from its text (front end, link and the
// assembled per-pixel routine), and relinking it after a parameter change, as an edit in the parameter panel does.

#include <benchmark/benchmark.h>

#include "compiler/tests/support/TestFormula.h"
#include "formula/tests/support/TestCorpus.h"
#include "formula/tests/support/TestFrontEnd.h"
#include "values/Animation.h"

namespace zt {
namespace {

void BM_CompilerAssignCorpusMandelbrot(benchmark::State& state) {
  auto kind = testing::CreateFormulaKind();
  TAnimationContainer root(DummyAnimationController());
  const std::string file = testing::CorpusFolder() + "/Fractals.zfm";
  for (auto _ : state) {
    // A new compiler finds no other to share with: it parses its own front end.
    testing::TTestFormula formula(&root, *kind);
    formula.Assign(file, "Mandelbrot");
    benchmark::DoNotOptimize(formula.Routine());
  }
}
BENCHMARK(BM_CompilerAssignCorpusMandelbrot)->Unit(benchmark::kMicrosecond);

void BM_CompilerRelinkAfterParameterChange(benchmark::State& state) {
  auto kind = testing::CreateFormulaKind();
  TAnimationContainer root(DummyAnimationController());
  testing::TTestFormula formula(&root, *kind);
  formula.Assign(testing::CorpusFolder() + "/Fractals.zfm", "Mandelbrot");
  auto& bailout = dynamic_cast<TFloatParam&>(formula.Params().GetParam(1));
  int step = 0;
  for (auto _ : state) {
    bailout.Value().SetValue(++step % 2 ? "5" : "4");
    benchmark::DoNotOptimize(formula.Routine());
  }
}
BENCHMARK(BM_CompilerRelinkAfterParameterChange)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zt
