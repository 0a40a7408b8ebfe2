// The compiler front end over the largest formula of the test corpus: tokenizing, parsing and checking one
// entry, as every compile of a formula does before its back end runs.

#include <benchmark/benchmark.h>

#include "formula/tests/support/TestCorpus.h"

namespace zt {
namespace {

void BM_FrontEndLargestCorpusFormula(benchmark::State& state) {
  testing::TCorpus corpus;
  const std::string entry = corpus.LargestFormula();
  for (auto _ : state) {
    TCompilerFrontEndPtr frontEnd = corpus.Parse(entry);
    benchmark::DoNotOptimize(frontEnd.get());
  }
  state.SetLabel(entry);
}
BENCHMARK(BM_FrontEndLargestCorpusFormula)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zt
