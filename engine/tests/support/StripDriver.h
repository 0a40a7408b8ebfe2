#pragma once
// Doubles of the calculation engine's strip runners for tests and benchmarks (free of GoogleTest).
//
// TStripDriver runs a strip to its end the way worker threads do when a calculation is stopped and resumed:
// another thread terminates the strip once the strip has evaluated a chosen (or random) number of pixels and
// samples, and the driver resumes it, until it finishes. The driver counts through the evaluator it hands out
// (Wrap), which the strip must be created with.
//
// TFunctionEvaluator evaluates functions of the position instead of a layer: an index per pixel for index
// images, a colour per position for colour images and anti-aliasing samples. It counts like a layer (every
// pixel as calculated with the index as its iteration count) and ignores termination, so that an interrupted
// pixel is distinguishable only by being calculated again.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "engine/calculation/Compute.h"

namespace zt::testing {

class TFunctionEvaluator : public TStripEvaluator {
 public:
  using TIndexFunction = std::function<std::int32_t(std::int32_t x, std::int32_t y)>;
  using TColorFunction = std::function<TFloatColor(double x, double y)>;

  // Index images take Index; colour images and samples Color.
  TFunctionEvaluator(TIndexFunction index, TColorFunction color);

  void Run(TCompute& strip, void (*pass)(TCompute& strip)) override;
  void ComputePixel(std::int32_t x, std::int32_t y) override;
  TFloatColor ComputeSample(std::int32_t x, std::int32_t y, std::int32_t divX, std::int32_t divY) override;
  void Terminate() override {}

  // Every evaluation of the pixel so far (none before the first Compute).
  std::int32_t Evaluations(std::int32_t x, std::int32_t y) const;
  std::int64_t Samples() const { return FSamples; }

 private:
  TColorFunction FColor;
  TIndexFunction FIndex;
  std::vector<std::int32_t> FEvaluations;
  std::int64_t FSamples = 0;
  TCompute* FStrip = nullptr;
};

class TStripDriver {
 public:
  TStripDriver();
  ~TStripDriver();
  TStripDriver(const TStripDriver&) = delete;
  TStripDriver& operator=(const TStripDriver&) = delete;

  // The evaluator to create the strip with: Inner, counted.
  std::unique_ptr<TStripEvaluator> Wrap(std::unique_ptr<TStripEvaluator> inner);

  // One Compute, terminated at the StopAt-th evaluation (never for 0); true when it was interrupted.
  bool ComputeOnce(TCompute& strip, std::int64_t stopAt);
  // Computes the strip, terminated after each of the numbers of evaluations given (counted from the start of
  // each Compute) and resumed, until it finishes. Returns the number of interruptions.
  std::int32_t Run(TCompute& strip, const std::vector<std::int64_t>& stops);
  // The same with stops drawn at random from 1 .. MaxGap, from a generator seeded with Seed.
  std::int32_t RunRandom(TCompute& strip, std::int64_t maxGap, std::uint32_t seed);

  // Stops come just before the chosen evaluation, or when this is set just after it, when the pixel has been
  // counted already.
  bool StopAfterEvaluation = false;

 private:
  class TCountingEvaluator;

  // Runs on the terminating thread.
  void Execute();
  // From the strip's thread: has the other thread terminate the strip and waits until it has.
  void RequestTerminate();

  TCountingEvaluator* FCounter = nullptr;  // owned by the strip
  std::condition_variable FChanged;
  bool FDone = false;
  std::mutex FMutex;
  bool FQuit = false;
  bool FRequest = false;
  TCompute* FStrip = nullptr;
  std::thread FThread;
};

}  // namespace zt::testing
