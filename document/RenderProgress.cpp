// The fractions of a render job's progress, and the job's progress figures and timer over them.

#include "document/RenderProgress.h"

#include <cmath>
#include <cstdio>

#include "document/RenderJob.h"
#include "engine/Layer.h"

namespace zt {

namespace {

// The anti-aliasing pass of a layer whose threshold leaves some pixels alone costs this share of its samples.
constexpr double kThresholdShare = 0.75;
// The share of the phase before the blocks are merged anew.
constexpr double kBeforeConversion = 0.98;

}  // namespace

// The anti-aliasing pass weighs f against 1 for the first pass, where f is the sample factor
// raised to the depth. With aa2x2, depth 1 and a threshold above 0, f is 0.75 * 2 = 1.5: the first
// pass runs from 0 to 1 / 2.5 = 0.4, and the second goes on from there to 1, so the figure doesn't
// jump between them.
double RenderLayerFraction(const TRenderProgressState& s) {
  if (!s.CurrentIsLayer) return 0;
  const double p = s.LayerProgress;
  if (s.AntiAliasingDepth <= 0) return p;
  double f = s.AntiAliasingThreshold > 0 ? kThresholdShare : 1;
  const double samples = s.Subdivisions == TAntiAliasingSubdivisions::aa2x2 ? 2 : 3;
  for (std::int32_t level = 0; level < s.AntiAliasingDepth; ++level) f *= samples;
  return s.AntiAliasingPass ? (f * p + 1) / (f + 1) : p / (f + 1);
}

// Items that can't be calculated in blocks are left out of both sum and count, as their work
// belongs to the post-processing phase. With RenderAllowed {true, false, true}, ItemIndex 2 and
// that layer half done, the result is (1 + 0.5) / 2 = 0.75.
double RenderBlockFraction(const TRenderProgressState& s) {
  if (s.RenderAllowed.empty()) return 0;
  double sum = 0;
  std::int32_t count = 0;
  for (std::size_t i = 0; i < s.RenderAllowed.size(); ++i) {
    if (!s.RenderAllowed[i]) continue;
    ++count;
    const auto item = static_cast<std::int32_t>(i);
    sum += item < s.ItemIndex ? 1 : item == s.ItemIndex ? RenderLayerFraction(s) : 0;
  }
  return count > 0 ? sum / count : 0;
}

double RenderPostProcessFraction(const TRenderProgressState& s) {
  if (s.RenderAllowed.empty()) return 0;
  double a = 0, b = 0;
  if (s.MotionBlur && s.PostProcessTotal > 0) {
    // The blur's share is given per frame; dividing by the phase's share of the frame turns it
    // into a share of the phase. With PostProcessTotal 0.4, b is 0.25.
    b = kRenderMotionBlurShare / s.PostProcessTotal;
    const double d = s.Action == TRenderPostProcessAction::rppMotionBlur
                         ? s.MotionBlurProgress / static_cast<double>(kRenderFullProgress)
                         : 0;
    // Unlike the sum below, this counts every item, because layers calculated in blocks are
    // blurred too. Item 1 of 2, half blurred, gives (1 + 0.5) / 2 = 0.75.
    a = (s.ItemIndex + d) / static_cast<double>(s.RenderAllowed.size());
  }
  double sum = 0;
  std::int32_t count = 0;
  for (std::size_t i = 0; i < s.RenderAllowed.size(); ++i) {
    if (s.RenderAllowed[i]) continue;
    ++count;
    const auto item = static_cast<std::int32_t>(i);
    // A layer calculated in this phase runs without anti-aliasing, so its plain progress is taken,
    // not RenderLayerFraction. Once its blur has begun it falls to the next branch and counts as
    // done.
    if (item == s.ItemIndex && s.Action == TRenderPostProcessAction::rppCalculating)
      sum += s.CurrentIsLayer ? s.LayerProgress : 0;
    else if (item <= s.ItemIndex)
      sum += 1;
  }
  // When every layer was calculated in blocks, the blur is all there is to measure, and a stands
  // for the whole phase.
  const double phase = count > 0 ? b * a + (1 - b) * (sum / count) : a;
  return phase * kBeforeConversion +
         s.ConvertProgress * ((1 - kBeforeConversion) / static_cast<double>(kRenderFullProgress));
}

// The blocks fill 0 to 1 - total and the phase fills the rest: with total 0.25, a phase half done
// gives 0.875.
double RenderFrameFraction(const TRenderProgressState& s) {
  const double total = s.PostProcessTotal;
  if (s.PostProcessing) return 1 - (total - total * RenderPostProcessFraction(s));
  // The window has one more row of pixel corners than its height, and the first block takes it.
  // Height 100 in three blocks of 40 gives 41, 40 and 20 of 101 rows, which add up to the whole.
  const double rows = s.WindowHeight + 1.0;
  double start = 0, share = (s.BlockHeight + 1) / rows;
  if (s.BlockIndex > 0) {
    start = (static_cast<double>(s.BlockIndex) * s.BlockHeight + 1) / rows;
    const std::int32_t blockRows =
        s.BlockIndex == s.BlockCount - 1 ? s.WindowHeight - s.BlockIndex * s.BlockHeight : s.BlockHeight;
    share = blockRows / rows;
  }
  return (start + RenderBlockFraction(s) * share) * (1 - total);
}

// The 64-bit first factor keeps the product from overflowing: 100 frames of 7680 x 4320 already
// exceed 32 bits.
std::int64_t RenderTotalPixels(const TRenderProgressState& s) {
  return std::int64_t{s.EndFrame - s.BeginFrame + 1} * (s.WindowWidth + 1) * (s.WindowHeight + 1);
}

// Frames before the current one count whole. In frames 1 to 4, frame 3 half done gives (0.5 + 2) /
// 4 = 0.625 of the total.
std::int64_t RenderProcessedPixels(const TRenderProgressState& s) {
  const double frames = s.EndFrame - s.BeginFrame + 1;
  const double done = (RenderFrameFraction(s) + (s.FrameIndex - s.BeginFrame)) / frames;
  return static_cast<std::int64_t>(std::trunc(done * static_cast<double>(RenderTotalPixels(s))));
}

// ---- the job's figures ----

TRenderTimer::TRenderTimer(TRenderJob& job, TCalculationClock clock) : TCalculationTimer(clock), FJob(job) {}

void TRenderTimer::GetCounts(std::int64_t& processed, std::int64_t& total) {
  FJob.PixelCounts(processed, total);
}

bool TRenderJob::HasCalculationProgress() const {
  std::lock_guard lock(FSection);
  return CalculationProgressLocked();
}

// The caller must hold FSection. An idle job that can be resumed counts as well, so a stopped job
// keeps showing how far it came.
bool TRenderJob::CalculationProgressLocked() const {
  return FStatus == TRenderStatus::rsCalculating ||
         (FStatus == TRenderStatus::rsIdle && FResumeStatus == TRenderResumeStatus::rrResumable);
}

// Call this with FSection held and only while CalculationProgressLocked is true, since it reads
// the document's layers.
TRenderProgressState TRenderJob::ProgressState() const {
  TRenderProgressState s;
  s.WindowWidth = FHeader.WindowWidth;
  s.WindowHeight = FHeader.WindowHeight;
  s.BlockHeight = FHeader.BlockHeight;
  s.BlockCount = FHeader.BlockCount;
  s.BeginFrame = FHeader.BeginFrame;
  s.EndFrame = FHeader.EndFrame;
  s.FrameIndex = FFrameIndex;
  s.BlockIndex = FBlockIndex;
  s.ItemIndex = FLayerIndex;
  s.AntiAliasingDepth = FHeader.AntiAliasing.Depth();
  s.AntiAliasingThreshold = FHeader.AntiAliasing.Threshold();
  s.Subdivisions = FHeader.AntiAliasing.Subdivisions();
  s.AntiAliasingPass = FAntiAliasingPass;
  // An index past the list or an item without a layer leaves CurrentIsLayer false, and the
  // fractions then count no progress for it.
  if (TLayer* layer = FLayerIndex < FFractal->All().Count() ? FFractal->All().GetLayer(FLayerIndex) : nullptr) {
    s.CurrentIsLayer = true;
    // The strips flush their counts into the layer's statistics under its lock.
    TLayerStatistics& statistics = layer->Statistics();
    statistics.Lock();
    s.LayerProgress = statistics.Progress();
    statistics.Unlock();
  }
  s.RenderAllowed = FLayerRenderAllowed;
  s.PostProcessing = FIsPostProcessing;
  s.Action = FPostProcessAction;
  s.MotionBlur = FHeader.MotionBlur > 0 && FHeader.Options.Contains(TRenderOption::roIsAnimation);
  s.PostProcessTotal = FHeader.PostProcessTotal;
  s.MotionBlurProgress = FMotionBlurProgress;
  s.ConvertProgress = FPostProcessConvertProgress;
  return s;
}

void TRenderJob::PixelCounts(std::int64_t& processed, std::int64_t& total) {
  // The timer asks under its own lock, which the job's threads take under the job's section: waiting here could
  // deadlock, so a busy section answers the counts of the last look.
  std::unique_lock lock(FSection, std::try_to_lock);
  // While parameters load, the job's thread lays out the job without the section: the counts stay as they were.
  if (lock.owns_lock() && FStatus != TRenderStatus::rsLoading) {
    // The total needs only window and frame range, so it can be worked out in states where the
    // layers must not be touched.
    TRenderProgressState s;
    s.WindowWidth = FHeader.WindowWidth;
    s.WindowHeight = FHeader.WindowHeight;
    s.BeginFrame = FHeader.BeginFrame;
    s.EndFrame = FHeader.EndFrame;
    FLastTotalPixels = RenderTotalPixels(s);
    // The document's layers are only looked at while they calculate (or rest between calculations).
    if (CalculationProgressLocked())
      FLastProcessedPixels = RenderProcessedPixels(ProgressState());
    else if (FStatus == TRenderStatus::rsSaving || FStatus == TRenderStatus::rsFinished ||
             (FStatus == TRenderStatus::rsIdle && FResumeStatus == TRenderResumeStatus::rrCalculated))
      FLastProcessedPixels = FLastTotalPixels;
    else
      FLastProcessedPixels = 0;
  }
  processed = FLastProcessedPixels;
  total = FLastTotalPixels;
}

// Loading and saving have progress values of their own; otherwise the timer's percent is returned.
// The section is released before the timer is asked.
std::int32_t TRenderJob::Progress() {
  {
    std::lock_guard lock(FSection);
    if (FStatus == TRenderStatus::rsLoading) return FLoadProgress;
    if (FStatus == TRenderStatus::rsSaving) return FSaveProgress;
  }
  return FTimer->Percent();
}

// Empty unless the job is an animation with calculation progress. One lock covers the check, the
// fraction and the frame number, so they belong to the same moment.
std::string TRenderJob::FrameProgressText() {
  std::lock_guard lock(FSection);
  if (!CalculationProgressLocked() || !FHeader.Options.Contains(TRenderOption::roIsAnimation)) return {};
  std::string done = "Saving";
  if (!FIsSavingFrame) {
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f%%", RenderFrameFraction(ProgressState()) * 100);
    done = percent;
  }
  char text[128];
  // Frames are numbered from the job's first: frame 12 of a job over 10 to 19, half done, reads
  // "Frame 3/10 (50.0%)".
  std::snprintf(text, sizeof text, "Frame %d/%d (%s)", FFrameIndex - FHeader.BeginFrame + 1,
                FHeader.EndFrame - FHeader.BeginFrame + 1, done.c_str());
  return text;
}

}  // namespace zt
