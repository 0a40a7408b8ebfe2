// The compiler front end over the largest formula of the test corpus: tokenizing, parsing and checking one
// entry, as every compile of a formula does before its back end runs; and over an entry of many $DEFINE lines,
// each name looked up and entered once.

#include <benchmark/benchmark.h>

#include <string>

#include "formula/language/CompilerFrontEnd.h"
#include "formula/EntryStream.h"
#include "formula/tests/support/TestCorpus.h"
#include "formula/tests/support/TestFrontEnd.h"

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

void BM_FrontEndManyDefines(benchmark::State& state) {
  std::string text;
  for (std::int64_t i = 0; i < state.range(0); ++i) text += "$DEFINE name" + std::to_string(i) + "\n";
  text += "init:\n  z = 0\nloop:\n  z = sqr(z) + #pixel\n";
  auto kind = testing::CreateFormulaKind();
  for (auto _ : state) {
    TCompilerFrontEndPtr frontEnd = CreateCompilerFrontEnd(*kind, nullptr);
    auto stream = TEntryStream::CreateFromContents(text);
    frontEnd->Parse(nullptr, *stream, nullptr);
    benchmark::DoNotOptimize(frontEnd.get());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FrontEndManyDefines)->Arg(10000)->Arg(30000)->Arg(100000)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt
