// One constant fold (translate the operation, run it, read the result back) in double and extended precision:
// the evaluator is made once and reused, as the byte code generator does during one link. Beside it, what the
// fold's executable block costs: framing an empty routine, with and without locking it (making the block
// read+execute and registering its unwind table, then undoing both at the next reset), and locking the
// rewritable kind of block the evaluator uses (written through a second view; nothing to protect, the table kept).

#include <benchmark/benchmark.h>

#include <memory>

#include "compiler/CodeGeneratorClasses.h"
#include "compiler/bytecode/ConstantEvaluator.h"
#include "compiler/ExecutableCodeAssembler.h"
#include "formula/language/Constants.h"
#include "formula/language/FloatConfiguration.h"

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

void Frame(benchmark::State& state, bool lock, bool rewritable = false) {
  TFloatConfiguration config;
  auto block = rewritable ? ExecutableCodeAssemblerClass().CreateRewritable(config)
                          : ExecutableCodeAssemblerClass().Create(config);
  for (auto _ : state) {
    block->Reset();
    block->AddStartCode({}, 32);
    block->AddEndCode();
    block->AddReturn();
    if (lock) benchmark::DoNotOptimize(block->Routine());
  }
}

void BM_ConstantFoldDouble(benchmark::State& state) { Fold(state, fpDouble); }
void BM_ConstantFoldExtended(benchmark::State& state) { Fold(state, fpExtended); }

void BM_FoldBlockFramed(benchmark::State& state) { Frame(state, false); }
void BM_FoldBlockFramedAndLocked(benchmark::State& state) { Frame(state, true); }
void BM_FoldBlockRewritableLocked(benchmark::State& state) { Frame(state, true, true); }

BENCHMARK(BM_ConstantFoldDouble)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConstantFoldExtended)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FoldBlockFramed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FoldBlockFramedAndLocked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FoldBlockRewritableLocked)->Unit(benchmark::kMicrosecond);

}  // namespace
