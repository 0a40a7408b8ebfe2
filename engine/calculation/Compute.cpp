/*
 * Checks a strip's area and resume position, then has the evaluator call back into the
 * anti-aliasing or drawing pass. A pass begins at TakeStart, which consumes a resume position, and
 * asks StopAt whether to go on, which leaves a new position if the strip was terminated. Another
 * thread reaches the pass through the atomic terminate flag.
 */
#include "engine/calculation/Compute.h"

#include <algorithm>
#include <stdexcept>

#include "engine/LayerImage.h"
#include "foundation/ScopeExit.h"

namespace zt {

namespace {
constexpr std::int32_t kRowsPerExtraPass = 300;
}  // namespace

TCompute::TCompute(TMethod method, std::unique_ptr<TStripEvaluator> evaluator, TLayerImage& image,
                   TUpdateRectList& updateRectList, TLayerStatistics& statistics)
    : FEvaluator(std::move(evaluator)),
      FImage(image),
      FMethod(method),
      FStatistics(statistics),
      FUpdateRect(updateRectList) {}

TCompute::~TCompute() = default;

// Height 299 gives 0 + 3 = 3 passes, 300 gives 1 + 3 = 4, and 900 gives 6, cut to 4.
std::int32_t TCompute::NumPasses() const { return std::clamp(FImage.Height() / kRowsPerExtraPass + 3, 2, 4); }

void TCompute::Compute() {
  CheckBinding();
  FTimer.Start();
  // Reset on leaving, even by an exception, but not on entry, so a Terminate that arrives before
  // the pass begins still stops it.
  TScopeExit terminated([&] { FTerminated = false; });
  FEvaluator->Run(*this, RunPass);
}

void TCompute::RunPass(TCompute& strip) {
  strip.FGlobalTime = strip.FTimer.Interval();
  if (strip.FAntiAliasing.Enabled())
    strip.AntiAliasingPass();
  else
    strip.DrawingPass();
  strip.FStatistics.Update();
  strip.FUpdateRect.Clear();
}

void TCompute::CheckBinding() const {
  TRect bounds{0, 0, FImage.Width(), FImage.Height()};
  if (FAntiAliasing.Enabled()) {
    if (!FImage.PostProcessing())
      throw std::logic_error("Anti-aliasing needs the image's post-processing buffer");
    bounds = {0, 0, FImage.Width() - 1, FImage.Height() - 1};
  }
  // Derived from FResumable rather than FStatus, because that flag decides whether the pass will
  // start at FLastPixel.
  const TComputeStatus status = FResumable ? TComputeStatus::csInterrupted : TComputeStatus::csEmpty;
  CheckComputeResumeState({FArea, status, FLastPass, FLastPixel}, bounds);
}

void TCompute::Terminate() {
  FTerminated = true;
  FEvaluator->Terminate();
}

void TCompute::SaveResumeState(TStream& stream) const {
  SaveComputeResumeState(stream, {FArea, FStatus, FLastPass, FLastPixel});
}

void TCompute::LoadResumeState(TStream& stream) {
  // Read into a local first, so a rejected record leaves the strip unchanged.
  const TComputeResumeState state = LoadComputeResumeState(stream, NumPasses());
  FArea = state.Area;
  FStatus = state.Status;
  FLastPass = state.LastPass;
  FLastPixel = state.LastPixel;
}

TPoint TCompute::TakeStart() {
  if (!FResumable) return {FArea.Left, FArea.Top};
  FResumable = false;
  return FLastPixel;
}

bool TCompute::StopAt(TPoint p) {
  if (!Terminated()) {
    FStatistics.Keep();
    return false;
  }
  FStatistics.Withdraw();
  FLastPixel = p;
  FResumable = true;
  return true;
}

void TCompute::SetUpdateRows(std::int32_t top, std::int32_t bottom) {
  FUpdateRect.SetUpdateRect({FArea.Left, top, FArea.Right, bottom});
}

}  // namespace zt
