// Linking a formula with many functions: checked once, linked in double precision with its per-pixel routine
// assembled, for 2,000 to 16,000 functions; the time per function should stay flat.

#include <benchmark/benchmark.h>

#include <string>

#include "compiler/tests/support/LinkedFormula.h"

namespace zt {
namespace {

// Functions that each call the one before.
std::string ManyFunctions(int count) {
  std::string text = "init:\n  float func F0(float x)\n    return x + 1\n  endfunc\n";
  for (int i = 1; i < count; ++i) {
    const std::string n = std::to_string(i);
    text += "  float func F" + n + "(float x)\n    return F" + std::to_string(i - 1) + "(x) + " + n + "\n  endfunc\n";
  }
  return text + "  z = F" + std::to_string(count - 1) + "(0)\nloop:\n  z = sqr(z) + #pixel\nbailout:\n  |z| < 4\n";
}

void BM_LinkFunctions(benchmark::State& state) {
  testing::TCheckedFormula checked(ManyFunctions(static_cast<int>(state.range(0))), "Functions.zfm");
  const TByteCodeSource source = checked.Source();
  for (auto _ : state) {
    testing::TLinkedFormula formula(fpDouble, source);
    benchmark::DoNotOptimize(formula.Routine.get());
  }
  state.counters["per function"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_LinkFunctions)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt
