// One constant fold (translate the operation, run it, read the result back) in double and extended precision:
// the evaluator is made once and reused, as the byte code generator does during one link.

#include <benchmark/benchmark.h>

#include <memory>

#include "compiler/ConstantEvaluator.h"
#include "formula/Constants.h"
#include "formula/FloatConfiguration.h"

namespace {

using namespace zt;

void Fold(benchmark::State& state, TFloatPrecision precision) {
  TFloatConfiguration config;
  config.SetPrecision(precision);
  TConstantEvaluator evaluator(config);
  for (auto _ : state) {
    auto third = evaluator.PerformBinaryOperator(boDivide, CreateTypedConstant(tyFloat, config, 1),
                                                 CreateTypedConstant(tyFloat, config, 3), tyFloat);
    benchmark::DoNotOptimize(third.get());
  }
}

void BM_ConstantFoldDouble(benchmark::State& state) { Fold(state, fpDouble); }
void BM_ConstantFoldExtended(benchmark::State& state) { Fold(state, fpExtended); }

BENCHMARK(BM_ConstantFoldDouble)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConstantFoldExtended)->Unit(benchmark::kMicrosecond);

}  // namespace
