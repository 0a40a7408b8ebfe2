/*
 * Supplies an engine with strips and counts the ends it reports. Each strip gets a fresh evaluator
 * but shares the owner's image, rectangle list and statistics. Finished and Abandoned count under
 * FEndLock and wake WaitForEnds.
 */
#include "engine/tests/support/TestEngineOwner.h"

#include "engine/calculation/DrawingMethods.h"

namespace zt::testing {

TTestEngineOwner::TTestEngineOwner(ICalculatePolicy& policy, TMethod method, std::int32_t width, std::int32_t height,
                                   TLayerImageFormat format, TEvaluatorFactory evaluators)
    : FPolicy(policy), FMethod(method), FEvaluators(std::move(evaluators)) {
  FImage.SetFormat(format);
  FImage.Resize(width, height);
}

void TTestEngineOwner::Finished() {
  std::lock_guard guard(FEndLock);
  ++FFinished;
  FEnded.notify_all();
}

void TTestEngineOwner::Abandoned() {
  std::lock_guard guard(FEndLock);
  ++FAbandoned;
  FEnded.notify_all();
}

std::unique_ptr<TCompute> TTestEngineOwner::CreateCompute() {
  std::unique_ptr<TCompute> strip = zt::CreateCompute(FMethod, FEvaluators(), FImage, FUpdateRectList, FStatistics);
  strip->AntiAliasing().Assign(FAntiAliasing);
  return strip;
}

std::int32_t TTestEngineOwner::FinishedCount() {
  std::lock_guard guard(FEndLock);
  return FFinished;
}

std::int32_t TTestEngineOwner::AbandonedCount() {
  std::lock_guard guard(FEndLock);
  return FAbandoned;
}

bool TTestEngineOwner::WaitForEnds(std::int32_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(FEndLock);
  // The counts are never reset, so count is a total over the owner's life: after one finished and
  // one abandoned run, waiting for the next end takes 3.
  return FEnded.wait_for(lock, timeout, [&] { return FFinished + FAbandoned >= count; });
}

}  // namespace zt::testing
