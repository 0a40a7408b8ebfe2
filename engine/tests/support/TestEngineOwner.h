#pragma once
// A layer as the owner of a calculation engine: an image, its update rectangles and statistics, strips of one
// drawing method (with the anti-aliasing settings given) over evaluators the test makes, a priority, and counts
// of the ends the engine reports. The owner outlives its engine.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/calculation/CalculateEngine.h"
#include "engine/calculation/Compute.h"
#include "engine/LayerImage.h"
#include "engine/calculation/LayerStatistics.h"
#include "engine/display/UpdateRect.h"

namespace zt::testing {

class TTestEngineOwner : public ICalculateEngineOwner {
 public:
  using TEvaluatorFactory = std::function<std::unique_ptr<TStripEvaluator>()>;

  // An image of Width x Height in Format; every strip gets a new evaluator from Evaluators.
  TTestEngineOwner(ICalculatePolicy& policy, TMethod method, std::int32_t width, std::int32_t height,
                   TLayerImageFormat format, TEvaluatorFactory evaluators);

  void Finished() override;
  void Abandoned() override;
  ICalculatePolicy& GetPolicy() override { return FPolicy; }
  std::int32_t GetPriority() override { return FPriority.load(); }
  void SetPriority(std::int32_t value) { FPriority.store(value); }
  std::unique_ptr<TCompute> CreateCompute() override;
  TLayerImage& GetImage() override { return FImage; }

  // Set before a run only.
  TAntiAliasingSettings& AntiAliasing() { return FAntiAliasing; }
  TLayerStatistics& Statistics() { return FStatistics; }
  TUpdateRectList& UpdateRectList() { return FUpdateRectList; }

  std::int32_t FinishedCount();
  std::int32_t AbandonedCount();
  // Waits until Finished and Abandoned together have come Count times; false after Timeout.
  bool WaitForEnds(std::int32_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  ICalculatePolicy& FPolicy;
  TMethod FMethod;
  TEvaluatorFactory FEvaluators;
  TAntiAliasingSettings FAntiAliasing;
  TLayerImage FImage;
  TUpdateRectList FUpdateRectList;
  TLayerStatistics FStatistics;
  std::atomic<std::int32_t> FPriority{0};
  std::mutex FEndLock;
  std::condition_variable FEnded;
  std::int32_t FFinished = 0;
  std::int32_t FAbandoned = 0;
};

}  // namespace zt::testing
