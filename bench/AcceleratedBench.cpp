// A layer of M-full (1920 x 1080, 1000 iterations, every pixel drawn) calculated on the graphics card by the
// default fragment shader, beside the same layer calculated by the compiled Mandelbrot of the formula corpus on
// one thread (linear method, periodicity checking off, default colorings). The graphics card here is Mesa's
// software renderer through a surfaceless EGL context: a figure to set beside the processor's, not a target.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "engine/Layer.h"
#include "engine/tests/support/EglTestContext.h"
#include "engine/tests/support/TestCalculatePolicy.h"
#include "formula/tests/support/TestCorpus.h"
#include "layers/tests/support/GridDriver.h"
#include "values/Animation.h"

namespace zt {
namespace {

using testing::kFullHeight;
using testing::kFullMaxIter;
using testing::kFullWidth;

struct TFullViewLayer {
  explicit TFullViewLayer(TCalculateConcurrency concurrency)
      : Policy(MakeInterfaced<TTestCalculatePolicy>(concurrency)),
        Layer(&Root, &DocumentRects, *Policy, TCalculationPurpose::cpNormal) {
    const testing::TGridView& grid = testing::kMandelbrotFull;
    const long double spanX = grid.ReMax - grid.ReMin, spanY = grid.ImMax - grid.ImMin;
    Layer.Mapping().Center().SetValue("-0.75", "0");
    // Wider than 4:3 spans 3 units vertically at magnification 1; the stretch makes the width fit.
    Layer.Mapping().Magnification().SetFloat(3 / spanY);
    Layer.Mapping().Stretch().SetFloat(spanX * kFullHeight / (spanY * kFullWidth));
    Layer.Formula().MaxIter().SetValue(kFullMaxIter);
    Layer.Resize(kFullWidth, kFullHeight);
  }

  // Ends the layer's first update (which starts it) and waits for the end.
  void Attach() {
    Layer.EndUpdate();
    Wait();
  }
  void Wait() const {
    while (Layer.IsCalculating()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }

  void Run(benchmark::State& state) {
    for (auto _ : state) {
      Layer.Recalculate();
      Wait();
    }
    state.counters["time/image"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }

  TInterfacePtr<TTestCalculatePolicy> Policy;
  TAnimationContainer Root{DummyAnimationController()};
  TUpdateRectList DocumentRects;
  TLayer Layer;
};

void BM_AcceleratedMandelbrot(benchmark::State& state) {
  TFullViewLayer view(TCalculateConcurrency::ccMultiThreaded);
  try {
    view.Layer.SetOpenGLContext(std::make_unique<testing::TEglTestContext>(16, 16));
  } catch (const std::exception& error) {
    return state.SkipWithError(error.what());
  }
  view.Attach();
  view.Run(state);
}
BENCHMARK(BM_AcceleratedMandelbrot)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompiledMandelbrotOneThread(benchmark::State& state) {
  TFullViewLayer view(TCalculateConcurrency::ccSingleThreaded);
  view.Layer.Formula().AssignFormula(nullptr, testing::CorpusFolder() + "/Fractals.zfm", "Mandelbrot", nullptr,
                                     TFormulaAssignContext::facFormulaParameters);
  view.Layer.Formula().PerCheck().SetValue(pcNone);
  view.Layer.Method().SetValue(static_cast<std::int32_t>(fmLinear));
  view.Attach();
  view.Run(state);
}
BENCHMARK(BM_CompiledMandelbrotOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zt
