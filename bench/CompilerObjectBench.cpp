// The compiler object over the corpus Mandelbrot: binding and compiling it from its text (front end, link and the
// assembled per-pixel routine), and relinking it after a parameter change, as an edit in the parameter panel does;
// and compiling a formula whose class descends from a long chain of ancestors.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "compiler/ClassBackEnd.h"
#include "compiler/SystemLinkContext.h"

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

// Each compile parses the whole chain again: the classes leave the cache with the compiler that used them.
void BM_CompilerClassChain(benchmark::State& state) {
  InstallSystemClassLinker();
  InstallClassCompiler();
  const auto folder = std::filesystem::temp_directory_path() / ("zt_bench_chain_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::int64_t chain = state.range(0);
  {
    // The classes in the formula's own file, which a formula finds without an import.
    std::ofstream file(folder / "Chain.zfm");
    file << "Chain {\ninit:\n  K" << chain - 1 << " k = new K" << chain - 1
         << "()\n  z = k.x0\nloop:\n  z = sqr(z) + #pixel\n}\n";
    file << "class K0 {\npublic:\n  float x0\n}\n";
    for (std::int64_t i = 1; i < chain; ++i)
      file << "class K" << i << "(K" << i - 1 << ") {\npublic:\n  float x" << i << "\n}\n";
  }
  auto kind = testing::CreateFormulaKind();
  TAnimationContainer root(DummyAnimationController());
  for (auto _ : state) {
    testing::TTestFormula formula(&root, *kind);
    formula.Assign((folder / "Chain.zfm").string(), "Chain");
    if (formula.ContainsErrors()) state.SkipWithError("the chain does not compile");
    benchmark::DoNotOptimize(formula.Routine());
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CompilerClassChain)->Arg(24)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt
