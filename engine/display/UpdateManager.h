#pragma once
// TUpdateManager: the display update thread of one fractal document. While worker threads calculate layers and
// record dirty rectangles, it wakes up (every 300 ms while a layer calculates, otherwise when asked), merges the
// dirty rows of all layers into the document's bitmap and tells the window which rectangle to repaint. It redraws
// everything on request, draws through the animated corners when the bitmap and the layers differ in size or the
// view is being transformed (a half-resolution pass first when merging is slow), reports the progress of long
// redraws, gives merged image lines to export and previews, and keeps the window's thumbnail. When an interactive
// zoom ends, Animate plays the old picture's way into the new view and moves the layers' pixels there.
//
// Created with CreateThread and held in a TThreadPtr, which ends the thread before the object goes. The bitmap,
// the layer list and the rectangle list belong to the document and outlive the manager. OnInvalidate and
// OnProgress are called on the update thread (the user interface posts them to its own), and OnInvalidate also on
// the thread that calls Animate; they must not wait for the update thread. Redraw, Resize, SuspendUpdate,
// ResumeUpdate, Animate, GetImageLine and the thumbnail calls come from the user-interface thread;
// NotifyLayerStart and NotifyLayerStop from the threads where layers start and stop. The merge lock serializes the
// merge engine and the bitmap rows; layer images are locked one converted line at a time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/display/AnimatedCorners.h"
#include "engine/display/CornerTransform.h"
#include "engine/display/DirectBitmap.h"
#include "engine/merge/MergeEngine.h"
#include "engine/ProgressManager.h"
#include "foundation/threads/CommonEvent.h"
#include "foundation/threads/CommonThread.h"
#include "foundation/threads/IntervalTimer.h"
#include "foundation/images/PreviewBitmap.h"

namespace zt {

class TLayer;
class TLayerList;
class TUpdateRectList;

// The thumbnail of a window: computed from the display bitmap.
class TFractalPreviewBitmap : public TPreviewBitmap {
 public:
  explicit TFractalPreviewBitmap(TDirectBitmap& bitmap) : FBitmap(bitmap) {}

 protected:
  TRGBAColor GetSourcePixel(std::int32_t x, std::int32_t y) override { return FBitmap.GetPixel(x, y); }
  void GetSourceSize(std::int32_t& width, std::int32_t& height) override;

 private:
  TDirectBitmap& FBitmap;
};

// psLocked: kept as it is while layers preview settings or the view is transformed.
enum class TUpdatePreviewStatus : std::uint8_t { psInvalid, psLocked, psValid };

using TInvalidateEvent = std::function<void(TObject* sender, const TRect& r)>;

class TUpdateManager : public TGeneralThread {
 public:
  // How long the thread sleeps between flushes while a layer calculates, and between progress reports.
  static constexpr std::uint32_t kFlushInterval = 300;
  static constexpr std::uint32_t kProgressInterval = 250;
  // A transformed view that would take longer than this to merge gets a half-resolution pass first.
  static constexpr double kSlowMergeSeconds = 0.2;

  // Width and height from Bitmap; starts at a lower priority. UpdateRectList may be nullptr (nothing to flush).
  TUpdateManager(TUpdateRectList* updateRectList, TLayerList& layers, TDirectBitmap& bitmap);
  ~TUpdateManager() override;

  // Sets Terminated and interrupts the merge in progress.
  void Terminate() override;

  // A layer starts or stops calculating; a stop asks for one more flush.
  void NotifyLayerStart();
  void NotifyLayerStop();
  // Asks for a full redraw (served once the updates are resumed).
  void Redraw();
  // Interrupts what the thread does and waits until it is idle; it does nothing more until the matching
  // ResumeUpdate. Nested.
  void SuspendUpdate();
  void ResumeUpdate();
  // No layer calculating, no flush and no redraw pending.
  bool UpdatesFinished() const;

  // A new view size: the merge engine, the corners (made default), the thumbnail and the bitmap follow.
  void Resize(std::int32_t newWidth, std::int32_t newHeight);
  std::int32_t Width() const { return FWidth; }
  std::int32_t Height() const { return FHeight; }

  // Row Y of the merged picture at the view's width on a background: 32-bit pixels for mbTransparent, blue,
  // green and red bytes otherwise. A view of exactly half the first layer's size averages 2 x 2 layer pixels.
  void GetImageLine(std::int32_t y, void* line, TMergeBackgroundMode background);

  // Ends an interactive zoom whose new view shows the old picture through Corners: with PlayAnimation (and when
  // MayAnimate and an item is editable) frames move the picture from the old view to the new one over the
  // configured duration, drawn on the calling thread and reported through OnInvalidate; then the layers' pixels
  // (editable layers only, unless AnimateAllLayers) are resampled into the new view and marked dirty, and the view
  // is redrawn with default corners. The update thread rests meanwhile.
  void Animate(const TAnimatedCorners& corners, bool playAnimation);

  TAnimatedCorners& Corners() { return FCorners; }
  // Animate and draw transformed all layers, not only the editable ones.
  bool AnimateAllLayers() const { return FAnimateAllLayers; }
  void SetAnimateAllLayers(bool value) { FAnimateAllLayers = value; }

  // ---- the thumbnail ----
  void InvalidatePreview() { FPreviewStatus = TUpdatePreviewStatus::psInvalid; }
  // Brings it up to date and keeps it so until the next invalidation.
  void LockPreview();
  // Draws it, brought up to date, with its top-left corner at (X, Y).
  void DrawPreview(IBitmapCanvas& canvas, std::int32_t x, std::int32_t y);
  // Copies it, brought up to date, into Preview.
  void GeneratePreview(TBackingBitmap& preview);
  TUpdatePreviewStatus PreviewStatus() const { return FPreviewStatus; }
  std::int32_t PreviewWidth() const { return FPreview.Width(); }
  std::int32_t PreviewHeight() const { return FPreview.Height(); }
  std::int32_t PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(std::int32_t value);

  TInvalidateEvent OnInvalidate;
  TReportProgressEvent OnProgress;
  // Before Animate resamples the layers' pixels.
  std::function<void(TObject* sender)> OnUpdatingIndexData;

 protected:
  void Execute() override;

  // What the accelerated display does otherwise.
  virtual void UpdatePreview();
  // Whether the settings allow frames for this view and tree: not when switched off, not for more than one
  // top-level item when only single layers animate, not for a view above the size limit.
  virtual bool MayAnimate();
  // One frame of Animate: the view through the corners at half resolution.
  virtual void AnimateFrame();
  virtual void Flush();
  virtual void RedrawAll();
  virtual void ResizeBitmap();

  // Merges rectangle R of the view into the bitmap and reports it; stops early when interrupted.
  void DrawRect(const TRect& r);
  // Draws the whole view through the corners; for uaUpdateIndex resamples Layer's pixels (the caller holds its
  // image's lock) and draws nothing.
  void RenderAll(TAnimatedUpdateAction action, TLayer* layer = nullptr);
  // Moves the pixels of the layers that are animated into the view of the corners, and marks them dirty.
  void UpdateIndexData();
  // The output corners RenderAll computed last, sorted.
  const TUpdateCorners& UpdateCorners() const { return FUpdateCorners; }
  // Whether merging the whole view would take longer than kSlowMergeSeconds (judged by its middle row).
  virtual bool MergeIsSlow();
  // Ends a redraw that is running (a request made meanwhile stays).
  void ClearRedraw();
  // A merge stopped by a suspension asks for a full redraw, served once the updates resume.
  void DrawAgainAfterSuspension();
  // A merge or render in progress is to stop.
  bool Interrupted() const { return FInterrupted; }
  TDirectBitmap& Bitmap() const { return FBitmap; }
  TLayerList& Layers() const { return FLayers; }
  TUpdateRectList* DocumentRects() const { return FUpdateRectList; }

 private:
  // The layer whose size the view is compared with: the first of the tree, or nullptr.
  TLayer* FirstLayer() const;
  // The frames of Animate, from the default corners to Target.
  void PlayAnimation(const TAnimatedCorners& target);
  void SizePreview();
  void MakePreviewValid();
  // The line converters of the merge engine.
  void ConvertLayerLine(TLayerItem& item, std::int32_t x, std::int32_t y, std::int32_t count, TRGBAColor* line);
  void ConvertLayerLineHalf(TLayerItem& item, std::int32_t x, std::int32_t y, std::int32_t count, TRGBAColor* line);
  void ConvertAnimatedLine(TLayerItem& item, std::int32_t y, TRGBAColor* line, TMergeOptions options);
  // Merges row Y with the converter set for the merge; X and Count in half pixels for moFast.
  const TRGBAColor* MergeRow(std::int32_t x, std::int32_t y, std::int32_t count, TMergeBackgroundMode background,
                             TMergeOptions options);

  std::atomic<bool> FAnimateAllLayers{false};  // set by the user-interface thread while the thread draws
  TDirectBitmap& FBitmap;
  TAnimatedCorners FCorners;
  std::atomic<std::int32_t> FFlushState{0};  // 0 idle, 1 requested, 2 running
  std::int32_t FHeight;
  std::atomic<bool> FInterrupted{false};
  TLayerList& FLayers;
  mutable std::mutex FLayerSection;
  TFractalMergeEngine FMergeEngine;
  std::recursive_mutex FMergeSection;
  std::int32_t FPixelsPerInch = 96;
  TFractalPreviewBitmap FPreview{FBitmap};
  std::recursive_mutex FPreviewSection;
  std::atomic<TUpdatePreviewStatus> FPreviewStatus{TUpdatePreviewStatus::psInvalid};
  TIntervalTimer FProgressTimer;
  std::atomic<std::int32_t> FRedrawState{0};  // 0 none, 1 requested, 2 running
  std::int32_t FRunningLayers = 0;
  TCommonEvent FSleepEvent{TCommonEventType::etManualReset};
  std::atomic<std::int32_t> FSuspended{0};
  TAnimatedUpdateAction FUpdateAction = TAnimatedUpdateAction::uaUpdate;
  TUpdateCorners FUpdateCorners{};
  TUpdateRectList* FUpdateRectList;
  TCommonEvent FWakeUpEvent{TCommonEventType::etAutoReset};
  std::int32_t FWidth;
};

// The update thread rests for the length of a scope (SuspendUpdate, then ResumeUpdate also on an exception).
class TSuspendUpdateScope {
 public:
  explicit TSuspendUpdateScope(TUpdateManager& manager) : FManager(manager) { FManager.SuspendUpdate(); }
  ~TSuspendUpdateScope() { FManager.ResumeUpdate(); }
  TSuspendUpdateScope(const TSuspendUpdateScope&) = delete;
  TSuspendUpdateScope& operator=(const TSuspendUpdateScope&) = delete;

 private:
  TUpdateManager& FManager;
};

}  // namespace zt
