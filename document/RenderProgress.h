#pragma once
// How far a render job has come. A job's calculation passes through blocks, layers, anti-aliasing passes, the
// post-processing phase and motion blur, each of its own cost; these functions turn a snapshot of the job's state
// into one fraction of the current frame, and that into pixels of the whole job, from which the job's timer
// derives elapsed and remaining time, percent and speed. Every fraction lies in 0..1.

#include <cstdint>
#include <vector>

#include "engine/calculation/Compute.h"

namespace zt {

// What the post-processing phase is doing with the current item.
enum class TRenderPostProcessAction : std::uint8_t { rppCalculating, rppMotionBlur };

// The phase's progress values run from 0 to this.
inline constexpr std::int32_t kRenderFullProgress = 10000;
// The share of a frame that motion blur adds to the post-processing phase.
inline constexpr double kRenderMotionBlurShare = 0.1;

struct TRenderProgressState {
  std::int32_t WindowWidth = 0, WindowHeight = 0;
  std::int32_t BlockHeight = 0, BlockCount = 0;
  std::int32_t BeginFrame = 1, EndFrame = 1;
  std::int32_t FrameIndex = 1, BlockIndex = 0, ItemIndex = 0;
  std::int32_t AntiAliasingDepth = 0;
  double AntiAliasingThreshold = 0;
  TAntiAliasingSubdivisions Subdivisions = TAntiAliasingSubdivisions::aa2x2;
  // The current layer's anti-aliasing pass is running.
  bool AntiAliasingPass = false;
  // The current item is a layer, and the progress of its calculation (its statistics).
  bool CurrentIsLayer = false;
  double LayerProgress = 0;
  // Per item: false for a layer that cannot be calculated in blocks.
  std::vector<bool> RenderAllowed;
  bool PostProcessing = false;
  TRenderPostProcessAction Action = TRenderPostProcessAction::rppCalculating;
  bool MotionBlur = false;
  // The phase's share of a frame.
  double PostProcessTotal = 0;
  std::int32_t MotionBlurProgress = 0, ConvertProgress = 0;
};

// The current layer: its first pass counts 1 part, its anti-aliasing pass as many parts as it has more samples.
double RenderLayerFraction(const TRenderProgressState& s);
// The current block: its layers that are calculated in blocks, in order.
double RenderBlockFraction(const TRenderProgressState& s);
// The post-processing phase: its layers, the blur, and the last 2 % for merging the blocks anew.
double RenderPostProcessFraction(const TRenderProgressState& s);
// The current frame: its blocks by their rows, then the phase.
double RenderFrameFraction(const TRenderProgressState& s);
// Every frame's pixel corners.
std::int64_t RenderTotalPixels(const TRenderProgressState& s);
// Done of RenderTotalPixels while the job calculates.
std::int64_t RenderProcessedPixels(const TRenderProgressState& s);

}  // namespace zt
