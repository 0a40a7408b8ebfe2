// TRenderJob's post-processing phase and its reuse of unchanged layers. Layers that cannot be calculated in
// blocks, and motion blur, need a layer's whole window: after the blocks of a frame each item in turn is brought
// to the window's size (calculated whole on one thread, assembled from its stored blocks, or taken from the frame
// before), blurred when motion blur is on, and cut into blocks again in the post-processing block files; at the
// end every block is merged anew from them. Only one layer at a time holds a whole-window image.
//
// Frames are calculated in order; moving the animation controller to a frame tells every animated value, and a
// layer whose values change is due for a new calculation. A layer that the next frame will find unchanged has its
// image stored (per block, or whole for a post-processing layer) when it has new content, and later frames take
// that image instead of calculating the layer again.

#include <algorithm>
#include <stdexcept>
#include <string>

#include "document/MotionBlur.h"
#include "document/RenderJob.h"
#include "engine/Layer.h"
#include "foundation/AbortException.h"
#include "foundation/threads/CommonThread.h"
#include "foundation/ScopeExit.h"
#include "platform/MulDiv.h"

namespace zt {

namespace {

constexpr const char* kPostProcessStopped = "the job was stopped";

// A layer's stored image of a block cannot be read: the block is calculated again.
class EDamagedLayerBlock : public std::runtime_error {
 public:
  EDamagedLayerBlock(std::int32_t block, const std::string& message) : std::runtime_error(message), Block(block) {}
  const std::int32_t Block;
};

}  // namespace

TLayer& TRenderJob::ItemLayer(std::int32_t item) const { return *FFractal->All().GetLayer(item); }

void TRenderJob::MoveToFrame(std::int32_t frame) {
  TAnimationController& controller = FFractal->AnimationController();
  controller.SetFrameIndex(std::clamp(frame, 1, std::max(controller.FrameCount(), 1)));
}

// ---- the phase ----

void TRenderJob::StartPostProcessing() {
  FIsPostProcessing = true;
  FLayerIndex = 0;
  // What the phase of an earlier frame left must not be read as this frame's.
  try {
    DeletePostProcessBlocks();
  } catch (const std::exception& e) {
    PauseOnError(Format("Error post-processing frame %d, layer %d", FFrameIndex, FLayerIndex), e.what());
    return;
  }
  BeginPostProcessing();
}

void TRenderJob::BeginPostProcessing() {
  FLayerIndex = std::clamp(FLayerIndex, 0, std::max(FFractal->All().Count() - 1, 0));
  if (FIsStopping) {
    Suspend();
    return;
  }
  FResumeStatus = TRenderResumeStatus::rrNew;
  FPostProcessAction = TRenderPostProcessAction::rppCalculating;
  FPostProcessConvertProgress = 0;
  MoveToFrame(FFrameIndex);
  const TLayerRefList& all = FFractal->All();
  for (std::int32_t i = 0; i < all.Count(); ++i)
    if (TLayer* layer = all.GetLayer(i)) layer->Resize(0, 0);
  StartPostProcessLayer();
}

void TRenderJob::StartPostProcessLayer() {
  if (TLayer* layer = FFractal->All().GetLayer(FLayerIndex)) {
    layer->Resize(FHeader.WindowWidth + 1, FHeader.WindowHeight + 1);
    TMapping& mapping = layer->Mapping();
    mapping.SetVirtualWidth(FImageWidth);
    mapping.SetVirtualHeight(FImageHeight);
    mapping.SetVirtualLeft(FHeader.Window.Left);
    mapping.SetVirtualTop(FHeader.Window.Top);
    if (!FLayerRenderAllowed[static_cast<std::size_t>(FLayerIndex)] && IsCalculatedLayer(FLayerIndex) &&
        !(FFrameIndex > FHeader.BeginFrame && IsLayerUnchanged(FLayerIndex) && LoadPostProcessLayer())) {
      // Calculated whole, on one thread, without anti-aliasing.
      layer->SetCalculateRect({0, 0, FHeader.WindowWidth, FHeader.WindowHeight});
      layer->AntiAliasing().SetEnabled(false);
      FFractal->SetConcurrency(TCalculateConcurrency::ccSingleThreaded);
      FRunningLayer = layer;
      layer->Start();
      return;
    }
  }
  TCallIndirectThread::Start([this] { PostProcessLayer(); }, TThreadPriority::tpLowest);
}

void TRenderJob::PostProcessLayer() {
  const TLayerRefList& all = FFractal->All();
  const bool last = FLayerIndex == all.Count() - 1;
  const auto checkStop = [this] {
    if (FIsStopping) throw EAbortException(kPostProcessStopped);
  };
  try {
    // A layer calculation that a stop cut short is done again when the job goes on.
    checkStop();
    if (TLayer* layer = all.GetLayer(FLayerIndex)) {
      if (FLayerRenderAllowed[static_cast<std::size_t>(FLayerIndex)]) {
        for (std::int32_t block = 0; block < FHeader.BlockCount; ++block) {
          try {
            LoadLayerBlock(block, FLayerIndex, block * FHeader.BlockHeight);
          } catch (const std::exception& e) {
            // Once per frame: a block calculated again that still cannot be read ends the job.
            if (FBlocksRecalculatedFrame == FFrameIndex) throw;
            throw EDamagedLayerBlock(block, e.what());
          }
          checkStop();
        }
      } else {
        SavePostProcessLayer();
      }
      if (HasMotionBlur()) ApplyMotionBlur(*layer);
      for (std::int32_t block = 0; block < FHeader.BlockCount; ++block) {
        SavePostProcessBlock(block, FLayerIndex, block * FHeader.BlockHeight);
        checkStop();
      }
      layer->Resize(0, 0);
    }
    if (last) ConvertPostProcessedBlocks();
  } catch (const EAbortException&) {
    // The stop is honoured below.
  } catch (const EDamagedLayerBlock& e) {
    CalculateBlocksAgain(e.Block, e.what());
    return;
  } catch (const std::exception& e) {
    Fail(Format("Error post-processing frame %d, layer %d", FFrameIndex, FLayerIndex), e.what());
    return;
  }
  std::unique_lock lock(FSection);
  if (FIsStopping) {
    Suspend();
    return;
  }
  if (last) {
    FIsPostProcessing = false;
    lock.unlock();
    FrameFinished();
    return;
  }
  ++FLayerIndex;
  FPostProcessAction = TRenderPostProcessAction::rppCalculating;
  StartPostProcessLayer();
}

void TRenderJob::CalculateBlocksAgain(std::int32_t block, const std::string& reason) {
  FLog.Log(Format("The stored layers of block %d of frame %d cannot be read (%s): calculating the frame from that "
                  "block again.",
                  block, FFrameIndex, reason.c_str()));
  std::lock_guard lock(FSection);
  if (FIsStopping) {
    Suspend();
    return;
  }
  FBlocksRecalculatedFrame = FFrameIndex;
  FIsPostProcessing = false;
  FResumeStatus = TRenderResumeStatus::rrNew;
  FBlockIndex = block;
  StartBlock();
}

void TRenderJob::ApplyMotionBlur(TLayer& layer) {
  {
    std::lock_guard lock(FSection);
    FPostProcessAction = TRenderPostProcessAction::rppMotionBlur;
    FMotionBlurProgress = 0;
  }
  TMotionBlurEngine engine;
  engine.SetMotionBlur(FHeader.MotionBlur);
  engine.SetWidth(FHeader.WindowWidth);
  engine.SetHeight(FHeader.WindowHeight);
  engine.SetColorBlendMode(layer.ColorBlendMode());
  engine.OnProgress = [this](std::int32_t processed, std::int32_t total) {
    if (FIsStopping) throw EAbortException(kPostProcessStopped);
    FMotionBlurProgress = platform::MulDiv(processed, kRenderFullProgress, total);
  };
  TMapping& mapping = layer.Mapping();
  mapping.SetVirtualWidth(FImageWidth);
  mapping.SetVirtualHeight(FImageHeight);
  mapping.SetVirtualLeft(FImageWindow.Left);
  mapping.SetVirtualTop(FImageWindow.Top);
  engine.SetMotionField(mapping.GetMotionField({0, 0, FHeader.WindowWidth, FHeader.WindowHeight}));
  TLayerImage& image = layer.Image();
  image.CreatePostProcessingBuffer();
  // A half-written buffer must not stay either: its presence marks an anti-aliasing pass.
  TScopeExit release([&] { image.ReleasePostProcessingBuffer(); });
  engine.CalculateMotionBlur(image);
}

void TRenderJob::ConvertPostProcessedBlocks() {
  const TLayerRefList& all = FFractal->All();
  for (std::int32_t block = 0; block < FHeader.BlockCount; ++block) {
    FPostProcessConvertProgress = platform::MulDiv(block, kRenderFullProgress, FHeader.BlockCount);
    {
      // The dither of the merged rows counts rows from the window's top.
      std::lock_guard lock(FSection);
      FBlockIndex = block;
    }
    for (std::int32_t i = 0; i < all.Count(); ++i)
      if (TLayer* layer = all.GetLayer(i)) {
        layer->Resize(FHeader.WindowWidth, FHeader.BlockRows(block));
        LoadPostProcessBlock(block, i);
      }
    SaveBlock(block);
    if (FIsStopping) throw EAbortException(kPostProcessStopped);
  }
  DeletePostProcessBlocks();
}

// ---- unchanged layers ----

bool TRenderJob::IsLayerUnchanged(std::int32_t item) {
  TLayer* layer = FFractal->All().GetLayer(item);
  if (!layer) return true;
  const TLayerRecalculateState state = layer->RecalculateState();
  MoveToFrame(std::max(FFrameIndex - 1, std::max(FHeader.BeginFrame, 1)));
  const std::int32_t opacity = layer->OpacityValue();
  layer->SetRecalculateState(TLayerRecalculateState::lrIdle);
  MoveToFrame(FFrameIndex);
  const bool unchanged = layer->RecalculateState() == TLayerRecalculateState::lrIdle && opacity >= 1;
  // A layer that is calculated after all keeps how it was to start (afresh, or resuming).
  layer->SetRecalculateState(state);
  return unchanged;
}

bool TRenderJob::CheckLayerReuse(std::vector<bool>& keep) {
  const TLayerRefList& all = FFractal->All();
  const auto count = static_cast<std::size_t>(all.Count());
  TAnimationController& controller = FFractal->AnimationController();
  const std::int32_t current = controller.FrameIndex();
  keep.assign(count, true);
  auto resetStates = [&] {
    for (std::size_t i = 0; i < count; ++i)
      if (TLayer* layer = all.GetLayer(static_cast<std::int32_t>(i)))
        layer->SetRecalculateState(TLayerRecalculateState::lrIdle);
  };
  // Visible at the frame before.
  MoveToFrame(std::max(FFrameIndex - 1, std::max(FHeader.BeginFrame, 1)));
  for (std::size_t i = 0; i < count; ++i)
    if (TLayer* layer = all.GetLayer(static_cast<std::int32_t>(i))) keep[i] = layer->OpacityValue() > 0;
  resetStates();
  // Unchanged since then, and not just become visible.
  MoveToFrame(current);
  for (std::size_t i = 0; i < count; ++i)
    if (TLayer* layer = all.GetLayer(static_cast<std::int32_t>(i))) {
      const bool appeared = layer->OpacityValue() > 0 && !keep[i];
      keep[i] = !appeared && layer->RecalculateState() == TLayerRecalculateState::lrIdle;
    }
  resetStates();
  // Unchanged into the next frame: such a layer is stored when it is new now.
  const std::int32_t lastFrame = std::min(FHeader.EndFrame, std::max(controller.FrameCount(), 1));
  controller.SetFrameIndex(std::clamp(FFrameIndex + 1, 1, std::max(lastFrame, 1)));
  bool store = false;
  for (std::size_t i = 0; i < count; ++i)
    if (TLayer* layer = all.GetLayer(static_cast<std::int32_t>(i))) {
      const bool unchanged = layer->RecalculateState() == TLayerRecalculateState::lrIdle;
      if (unchanged && FFrameIndex < FHeader.EndFrame && (FFrameIndex == FHeader.BeginFrame || !keep[i]))
        store = true;
      keep[i] = unchanged;
    }
  controller.SetFrameIndex(current);
  resetStates();
  return store;
}

// ---- layer images in the job files ----

bool TRenderJob::TryLoadLayerBlock() {
  try {
    LoadLayerBlock(FBlockIndex, FLayerIndex, 0);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TRenderJob::LoadLayerBlock(std::int32_t block, std::int32_t item, std::int32_t row) {
  TLayerImage& image = ItemLayer(item).Image();
  const TRect rows{0, row, FHeader.WindowWidth, row + FHeader.BlockRows(block)};
  if (rows.Right > image.Width() || rows.Bottom > image.Height()) throw ERenderError(kInvalidBlockImage);
  FFiles->LoadLayerBlock(block, item, FFractal->All().Count(),
                         [&](TStream& stream) { image.LoadImageBufferFromStream(stream, rows); });
}

void TRenderJob::SaveLayerBlocks() {
  std::vector<bool> keep;
  const bool all = NeedsPostProcessing();
  if (!all && !CheckLayerReuse(keep)) return;
  const TLayerRefList& items = FFractal->All();
  const TRect rows{0, 0, FHeader.WindowWidth, FHeader.BlockRows(FBlockIndex)};
  std::vector<std::int32_t> stored;
  for (std::int32_t i = 0; i < items.Count(); ++i)
    if (items.GetLayer(i) && (all || keep[static_cast<std::size_t>(i)])) stored.push_back(i);
  if (stored.empty()) return;
  FFiles->SaveLayerBlocks(FBlockIndex, items.Count(), stored, [&](std::int32_t item, TStream& stream) {
    items.GetLayer(item)->Image().SaveImageBufferToStream(stream, rows);
  });
}

void TRenderJob::SavePostProcessBlock(std::int32_t block, std::int32_t item, std::int32_t row) {
  const TLayerRefList& all = FFractal->All();
  const TLayerImage& image = ItemLayer(item).Image();
  const TRect rows{0, row, FHeader.WindowWidth, row + FHeader.BlockRows(block)};
  // The first layer of the list starts each block's file afresh.
  std::int32_t firstLayer = 0;
  while (firstLayer < all.Count() && !all.GetLayer(firstLayer)) ++firstLayer;
  FFiles->SavePostProcessBlock(block, item, all.Count(), item == firstLayer, Elapsed(),
                               [&](TStream& stream) { image.SaveImageBufferToStream(stream, rows); });
}

void TRenderJob::LoadPostProcessBlock(std::int32_t block, std::int32_t item) {
  TLayerImage& image = ItemLayer(item).Image();
  const TRect rows{0, 0, FHeader.WindowWidth, FHeader.BlockRows(block)};
  if (rows.Right > image.Width() || rows.Bottom > image.Height()) throw ERenderError(kInvalidBlockImage);
  FFiles->LoadPostProcessBlock(block, item, FFractal->All().Count(),
                               [&](TStream& stream) { image.LoadImageBufferFromStream(stream, rows); });
}

void TRenderJob::SavePostProcessLayer() {
  std::vector<bool> keep;
  if (!CheckLayerReuse(keep) || !keep[static_cast<std::size_t>(FLayerIndex)]) return;
  const TLayerImage& image = ItemLayer(FLayerIndex).Image();
  FFiles->SavePostProcessLayer(FLayerIndex, [&](TStream& stream) {
    image.SaveImageBufferToStream(stream, {0, 0, FHeader.WindowWidth, FHeader.WindowHeight});
  });
}

bool TRenderJob::LoadPostProcessLayer() {
  TLayerImage& image = ItemLayer(FLayerIndex).Image();
  try {
    FFiles->LoadPostProcessLayer(FLayerIndex, [&](TStream& stream) {
      image.LoadImageBufferFromStream(stream, {0, 0, FHeader.WindowWidth, FHeader.WindowHeight});
    });
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TRenderJob::DeletePostProcessBlocks() { FFiles->DeletePostProcessBlocks(); }

}  // namespace zt
