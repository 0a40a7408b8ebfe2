/*
 * Runs a strip through repeated interruptions and counts what it evaluates. The strip calls the
 * counting evaluator, which forwards to the wrapped one and, at the chosen count, blocks in
 * RequestTerminate until the driver's own thread has called Terminate on the strip. ComputeOnce
 * then reports whether the strip can be resumed, and Run repeats it until it cannot. Wrap must
 * come before any run, because ComputeOnce sets the stop through the counter it leaves behind.
 * FMutex guards the flags and the strip pointer that both threads use.
 */
#include "engine/tests/support/StripDriver.h"

#include <limits>

#include "engine/LayerImage.h"

namespace zt::testing {

// ---- TFunctionEvaluator ----

TFunctionEvaluator::TFunctionEvaluator(TIndexFunction index, TColorFunction color)
    : FColor(std::move(color)), FIndex(std::move(index)) {}

void TFunctionEvaluator::Run(TCompute& strip, void (*pass)(TCompute& strip)) {
  FStrip = &strip;
  const TLayerImage& image = strip.Image();
  // A resumed run with the same image size leaves the vector as it is, so the counts add up over
  // all runs; new elements start at zero.
  FEvaluations.resize(static_cast<std::size_t>(image.Width()) * image.Height());
  pass(strip);
}

void TFunctionEvaluator::ComputePixel(std::int32_t x, std::int32_t y) {
  TLayerImage& image = FStrip->Image();
  // Row by row: in an image 10 wide, pixel (3, 2) is element 2 * 10 + 3 = 23.
  ++FEvaluations[static_cast<std::size_t>(y) * image.Width() + x];
  std::int32_t iterations = 1;
  if (image.Format() == TLayerImageFormat::lfIndex) {
    iterations = FIndex(x, y);
    image.SetIndex(x, y, iterations);
  } else {
    image.SetFloatColor(x, y, FColor(x, y));
  }
  // Once the strip is terminated the pixel is still evaluated but no longer reported to the
  // statistics.
  if (!FStrip->Terminated()) FStrip->Statistics().ReportPixel(iterations);
}

TFloatColor TFunctionEvaluator::ComputeSample(std::int32_t x, std::int32_t y, std::int32_t divX, std::int32_t divY) {
  ++FSamples;
  // The casts keep the fraction: x = 7 with divX = 2 gives position 3.5, where integer division
  // would give 3.
  return FColor(static_cast<double>(x) / divX, static_cast<double>(y) / divY);
}

std::int32_t TFunctionEvaluator::Evaluations(std::int32_t x, std::int32_t y) const {
  if (!FStrip) return 0;
  // The width comes from the strip of the last Run, so that strip must still exist here.
  return FEvaluations[static_cast<std::size_t>(y) * FStrip->Image().Width() + x];
}

// ---- the counting evaluator ----

class TStripDriver::TCountingEvaluator : public TStripEvaluator {
 public:
  TCountingEvaluator(TStripDriver& driver, std::unique_ptr<TStripEvaluator> inner)
      : FDriver(driver), FInner(std::move(inner)) {}

  void Run(TCompute& strip, void (*pass)(TCompute& strip)) override {
    FCount = 0;
    FInner->Run(strip, pass);
  }
  void ComputePixel(std::int32_t x, std::int32_t y) override {
    if (!FDriver.StopAfterEvaluation) Count();
    FInner->ComputePixel(x, y);
    if (FDriver.StopAfterEvaluation) Count();
  }
  TFloatColor ComputeSample(std::int32_t x, std::int32_t y, std::int32_t divX, std::int32_t divY) override {
    if (!FDriver.StopAfterEvaluation) Count();
    const TFloatColor color = FInner->ComputeSample(x, y, divX, divY);
    if (FDriver.StopAfterEvaluation) Count();
    return color;
  }
  void Terminate() override { FInner->Terminate(); }

  std::int64_t StopAt = std::numeric_limits<std::int64_t>::max();

 private:
  void Count() {
    // Equality makes the request at most once per Run, although evaluations may go on after it.
    if (++FCount == StopAt) FDriver.RequestTerminate();
  }

  std::int64_t FCount = 0;
  TStripDriver& FDriver;
  std::unique_ptr<TStripEvaluator> FInner;
};

// ---- TStripDriver ----

TStripDriver::TStripDriver() : FThread([this] { Execute(); }) {}

TStripDriver::~TStripDriver() {
  {
    std::lock_guard guard(FMutex);
    FQuit = true;
  }
  FChanged.notify_all();
  FThread.join();
}

std::unique_ptr<TStripEvaluator> TStripDriver::Wrap(std::unique_ptr<TStripEvaluator> inner) {
  auto counter = std::make_unique<TCountingEvaluator>(*this, std::move(inner));
  // The strip will own the counter, so this pointer is good only while that strip lives, and a
  // further Wrap replaces it.
  FCounter = counter.get();
  return counter;
}

void TStripDriver::Execute() {
  std::unique_lock lock(FMutex);
  for (;;) {
    FChanged.wait(lock, [this] { return FQuit || FRequest; });
    if (FQuit) return;
    FRequest = false;
    // Called with FMutex held while the strip's thread waits in RequestTerminate, so no evaluation
    // proceeds until Terminate has returned.
    FStrip->Terminate();
    FDone = true;
    FChanged.notify_all();
  }
}

void TStripDriver::RequestTerminate() {
  std::unique_lock lock(FMutex);
  FRequest = true;
  // Clears the result of the previous request, which would otherwise end the wait below at once.
  FDone = false;
  FChanged.notify_all();
  FChanged.wait(lock, [this] { return FDone; });
}

bool TStripDriver::ComputeOnce(TCompute& strip, std::int64_t stopAt) {
  {
    std::lock_guard guard(FMutex);
    FStrip = &strip;
  }
  FCounter->StopAt = stopAt > 0 ? stopAt : std::numeric_limits<std::int64_t>::max();
  strip.SetStatus(TComputeStatus::csComputing);
  strip.Compute();
  strip.SetStatus(strip.Resumable() ? TComputeStatus::csInterrupted : TComputeStatus::csFinished);
  return strip.Resumable();
}

std::int32_t TStripDriver::Run(TCompute& strip, const std::vector<std::int64_t>& stops) {
  std::int32_t interruptions = 0;
  // With stops {5, 3} the third Compute gets 0 and runs to the end, giving 2 interruptions; a
  // strip that finishes sooner leaves the remaining stops unused.
  for (std::size_t i = 0; ComputeOnce(strip, i < stops.size() ? stops[i] : 0); ++i) ++interruptions;
  return interruptions;
}

std::int32_t TStripDriver::RunRandom(TCompute& strip, std::int64_t maxGap, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int64_t> gap(1, maxGap);
  std::vector<std::int64_t> stops(100000);
  for (std::int64_t& stop : stops) stop = gap(random);
  return Run(strip, stops);
}

}  // namespace zt::testing
