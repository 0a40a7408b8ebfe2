/*
 * Merges the layers' rows into the display bitmap on a background thread that sleeps until a
 * flush, a redraw or a resume wakes it. Requests arrive through FFlushState and FRedrawState, and
 * both lead to DrawRect, which merges rows directly or hands over to RenderAll for a view seen
 * through FCorners. SuspendUpdate brings the thread to rest, so that Resize and Animate can change
 * sizes, corners and pixels on the calling thread and even draw there. The thumbnail is computed
 * from the same bitmap when it is needed, under a lock of its own.
 */
#include "engine/display/UpdateManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/Layer.h"
#include "engine/LayerDataVisitors.h"
#include "engine/LayerLists.h"
#include "engine/display/LineConversions.h"
#include "engine/display/UpdateRect.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/NumberRoutines.h"
#include "foundation/threads/ReportException.h"
#include "platform/MulDiv.h"

namespace zt {

namespace {

// Clears the merge engine's converter when a merge ends, also by an exception.
class TConverterScope {
 public:
  TConverterScope(TFractalMergeEngine& engine, TConvertLineEvent converter) : FEngine(engine) {
    FEngine.OnConvertLine = std::move(converter);
  }
  // The converter is cleared, not put back to an earlier one, so two scopes must not nest.
  // DrawRect opens its own only after the branches that call MergeIsSlow and RenderAll have
  // returned.
  ~TConverterScope() { FEngine.OnConvertLine = nullptr; }
  TConverterScope(const TConverterScope&) = delete;
  TConverterScope& operator=(const TConverterScope&) = delete;

 private:
  TFractalMergeEngine& FEngine;
};

// Hands every layer it visits to Action.
class TUpdateIndexAction : public TLayerEnumerator {
 public:
  TUpdateIndexAction(TLayerEnumOptions options, std::function<void(TLayer&)> action)
      : TLayerEnumerator(options), FAction(std::move(action)) {}

 protected:
  void VisitLayer(TLayer& layer) override { FAction(layer); }

 private:
  std::function<void(TLayer&)> FAction;
};

// Centre offsets of an animation that scales by less than this are moved linearly.
constexpr double kLinearMoveMagnification = 0.01;

// An empty size counts as square, which avoids a division by zero; 800 x 600 gives 1.33.
double AspectRatio(std::int32_t width, std::int32_t height) {
  return width <= 0 || height <= 0 ? 1.0 : static_cast<double>(width) / height;
}

// Read(layer, image) under the image's lock, for an item that is a layer.
template <typename TRead>
void WithLayerImage(TLayerItem& item, TRead read) {
  TLayer* layer = item.AsLayer();
  // For an item that is no layer nothing is read, and the merge engine's line stays as it was.
  if (layer == nullptr) return;
  TLayerImage& image = layer->Image();
  TLockGuard guard(image);
  read(*layer, image);
}

}  // namespace

void TFractalPreviewBitmap::GetSourceSize(std::int32_t& width, std::int32_t& height) {
  width = FBitmap.Width();
  height = FBitmap.Height();
}

TUpdateManager::TUpdateManager(TUpdateRectList* updateRectList, TLayerList& layers, TDirectBitmap& bitmap)
    : TGeneralThread(false),
      FBitmap(bitmap),
      FCorners(AspectRatio(bitmap.Width(), bitmap.Height())),
      FHeight(bitmap.Height()),
      FLayers(layers),
      FUpdateRectList(updateRectList),
      FWidth(bitmap.Width()) {
  FMergeEngine.Resize(FWidth, FHeight);
  // As soon as the corners leave their default, the thumbnail is brought up to date once and then
  // frozen, so it keeps showing the view before the transformation.
  FCorners.OnChange = [this] {
    if (!FCorners.IsDefault()) LockPreview();
  };
  SizePreview();
  SetPriority(TThreadPriority::tpLower);
}

TUpdateManager::~TUpdateManager() = default;

void TUpdateManager::Terminate() {
  TGeneralThread::Terminate();
  // Set after Terminated, so that a merge stopped by this flag already sees the end of the thread
  // and DrawAgainAfterSuspension asks for nothing.
  FInterrupted = true;
  FWakeUpEvent.SetEvent();
}

// ---- requests ----

void TUpdateManager::NotifyLayerStart() {
  bool first;
  {
    std::lock_guard lock(FLayerSection);
    // Only the step from 0 to 1 has to wake the thread: it may be in the wait without a timeout.
    // Later starts find it in the timed wait already.
    first = FRunningLayers++ == 0;
  }
  if (first) FWakeUpEvent.SetEvent();
}

void TUpdateManager::NotifyLayerStop() {
  {
    std::lock_guard lock(FLayerSection);
    --FRunningLayers;
    // Set under the same lock as the counter. Otherwise UpdatesFinished could see no running layer
    // and no flush pending while the last rows are still undrawn.
    FFlushState = 1;
  }
  FWakeUpEvent.SetEvent();
}

void TUpdateManager::Redraw() {
  // Also overwrites a 2, which tells a running redraw that it is out of date. While suspended the
  // event is left alone, since ResumeUpdate sets it.
  FRedrawState = 1;
  if (FSuspended == 0) FWakeUpEvent.SetEvent();
}

void TUpdateManager::SuspendUpdate() {
  // Only the outermost call waits; nested ones just count, because the thread is at rest already.
  if (FSuspended++ > 0) return;
  FInterrupted = true;
  SetPriority(TThreadPriority::tpHigher);
  // Execute sets this event whenever it comes round to its wait, so the call returns only after
  // the merge in progress has stopped. The higher priority shortens that time.
  FSleepEvent.WaitFor();
  // Lowered again because the caller may now draw itself, as Animate does, and its rows test the
  // same flag. After Terminate it stays raised.
  FInterrupted = Terminated();
  SetPriority(TThreadPriority::tpLower);
}

void TUpdateManager::ResumeUpdate() {
  // A surplus call finds 0 and changes nothing. The wake-up also serves the requests that were
  // made during the suspension.
  if (FSuspended > 0 && --FSuspended == 0) FWakeUpEvent.SetEvent();
}

bool TUpdateManager::UpdatesFinished() const {
  std::lock_guard lock(FLayerSection);
  return FRunningLayers == 0 && FFlushState == 0 && FRedrawState == 0;
}

void TUpdateManager::Resize(std::int32_t newWidth, std::int32_t newHeight) {
  if (newWidth == FWidth && newHeight == FHeight) return;
  TSuspendUpdateScope suspended(*this);
  FWidth = newWidth;
  FHeight = newHeight;
  FMergeEngine.Resize(FWidth, FHeight);
  FCorners.SetAspectRatio(newHeight <= 0 ? 1.0 : static_cast<double>(newWidth) / newHeight);
  FCorners.Initialize();
  // Requests made for the old size are dropped, including one that the suspension above left
  // behind through DrawAgainAfterSuspension.
  FRedrawState = 0;
  SizePreview();
  ResizeBitmap();
}

// ---- the animation at the end of an interactive zoom ----

void TUpdateManager::Animate(const TAnimatedCorners& corners, bool playAnimation) {
  bool editable = false;
  TLayerQueryEditable query(editable);
  FLayers.Enumerate(query);
  TSuspendUpdateScope suspended(*this);
  if (playAnimation && editable && MayAnimate())
    PlayAnimation(corners);
  else
    FCorners.Assign(corners);
  // Needs the corners at their target, where both branches leave them. They may be reset only
  // afterwards: once the pixels themselves have moved, drawing through the old corners would apply
  // the transformation twice.
  UpdateIndexData();
  FCorners.Initialize();
  RedrawAll();
}

bool TUpdateManager::MayAnimate() {
  const TConfigManager* config = ConfigManager();
  if (config == nullptr) return false;
  const TFractalConfiguration& settings = config->Fractal();
  switch (settings.Animation()) {
    case TAnimationMode::animOff: return false;
    case TAnimationMode::animSingleLayer:
      if (FLayers.Count() > 1) return false;
      break;
    case TAnimationMode::animAlways: break;
  }
  // The limits are inclusive: a view exactly as wide and high as the maximum still animates.
  return !settings.AnimationLimitSize() ||
         (FWidth <= settings.AnimationMaxWidth() && FHeight <= settings.AnimationMaxHeight());
}

void TUpdateManager::AnimateFrame() { RenderAll(TAnimatedUpdateAction::uaUpdateFast); }

void TUpdateManager::PlayAnimation(const TAnimatedCorners& target) {
  const TCornerTransform t = target.Extract();
  const double lnM = std::log(t.Magnification), lnS = std::log(t.StretchFactor);
  // A magnification or stretch of 0 has the logarithm minus infinity and a negative one has none,
  // so there is nothing to interpolate.
  if (!std::isfinite(lnM) || !std::isfinite(lnS)) {  // no way there to show: jump
    FCorners.Assign(target);
    return;
  }
  const double duration = ConfigManager()->Fractal().AnimationDuration();
  const double cosA = std::cos(t.Angle), sinA = std::sin(t.Angle);
  const auto start = std::chrono::steady_clock::now();
  double elapsed;
  // The last frame is the first one past the duration, where the clamp gives 1. The corners
  // therefore end on the target instead of just short of it.
  do {
    elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double s = SmoothStep(std::clamp(elapsed / duration, 0.0, 1.0));
    // Interpolating the logarithm makes the zoom look even: for a magnification of 4, s = 0.5
    // gives 2, not 2.5. The centre has then covered (2 - 1) / (4 - 1), a third of its way.
    const double m = std::exp(lnM * s);
    // The centre moves in step with the magnification, so that the point that stays put does not wander.
    const double move = std::fabs(t.Magnification - 1) > kLinearMoveMagnification ? (m - 1) / (t.Magnification - 1) : s;
    const double dx = t.CenterX * move, dy = t.CenterY * move;
    // Each frame is built from the default corners, so rounding errors do not add up and the steps
    // below do not pile on the previous frame.
    FCorners.Initialize();
    FCorners.Magnify(m);
    FCorners.Skew(t.SkewAngle * s);
    FCorners.Stretch(std::exp(lnS * s));
    // The offset is turned by the full angle, not by the frame's share of it. With 90 degrees an
    // offset of (3, 0) becomes (0, -3).
    FCorners.Move(dx * cosA + dy * sinA, dy * cosA - dx * sinA);
    FCorners.Rotate(t.Angle * s);
    AnimateFrame();
  } while (elapsed <= duration);
}

void TUpdateManager::UpdateIndexData() {
  if (OnUpdatingIndexData) OnUpdatingIndexData(this);
  TLayerEnumOptions options;
  if (!FAnimateAllLayers) options.Include(TLayerEnumOption::leEditableOnly);
  TUpdateIndexAction action(options, [this](TLayer& layer) {
    TLayerImage& image = layer.Image();
    {
      // RenderAll reads the pixels and then overwrites them, so the lock spans the whole call. It
      // is released before the rectangle list takes its own.
      TLockGuard guard(image);
      RenderAll(TAnimatedUpdateAction::uaUpdateIndex, &layer);
    }
    layer.UpdateRectList().Invalidate({0, 0, image.Width(), image.Height()});
  });
  FLayers.Enumerate(action);
}

// ---- the thread ----

void TUpdateManager::Execute() {
  // A thread that has ended draws nothing more: a suspension after its end must not wait for it.
  struct TAsleepAtEnd {
    TCommonEvent& Event;
    ~TAsleepAtEnd() { Event.SetEvent(); }
  } asleepAtEnd{FSleepEvent};
  while (!Terminated()) {
    // Tells a waiting SuspendUpdate that the thread is idle. Every continue below leads back here.
    FSleepEvent.SetEvent();
    TWaitResult woken;
    do {
      bool calculating;
      {
        std::lock_guard lock(FLayerSection);
        calculating = FRunningLayers > 0;
      }
      // While a layer calculates, a timeout stands in for a request, as new dirty rectangles do
      // not signal this event themselves.
      woken = calculating ? FWakeUpEvent.WaitFor(kFlushInterval) : FWakeUpEvent.WaitFor();
      if (Terminated()) return;
    } while (FSuspended != 0);
    FSleepEvent.ResetEvent();
    if (FSuspended != 0) continue;  // suspended between the wait and now: idle again first
    try {
      bool previewing = false;
      TLayerQueryPreviewMode query(previewing);
      FLayers.Enumerate(query);
      // Locked before anything of this round is drawn, so the thumbnail still shows the picture
      // without the previewed settings.
      if (previewing) LockPreview();
      std::int32_t requested = 1;
      // Goes from 1 to 2 for a requested flush; a timeout flushes without touching the state. If a
      // layer stops meanwhile it becomes 1 again, the exchange from 2 to 0 fails, and the next
      // round flushes once more.
      if (FFlushState.compare_exchange_strong(requested, 2) || woken == TWaitResult::wrTimeout) {
        Flush();
        requested = 2;
        FFlushState.compare_exchange_strong(requested, 0);  // a request made meanwhile stays
      }
      if (FInterrupted) continue;  // suspended meanwhile: idle first, the rest waits for the resume
      // A failed exchange writes the state it found into this variable, so it must be set anew
      // before each use.
      requested = 1;
      if (woken == TWaitResult::wrSignaled && FRedrawState.compare_exchange_strong(requested, 2)) RedrawAll();
      // Also releases a locked thumbnail, once the view is back at its default corners and no
      // layer previews settings.
      if (FCorners.IsDefault() && !previewing) InvalidatePreview();
    } catch (const std::exception& e) {
      ReportException(e);
    }
  }
}

void TUpdateManager::Flush() {
  if (FUpdateRectList == nullptr) return;
  // Retrieving empties the list. Rectangles cut short by a suspension are not put back; the full
  // redraw requested by DrawAgainAfterSuspension covers them.
  for (const TRect& r : FUpdateRectList->RetrieveList()) DrawRect(r);
}

void TUpdateManager::RedrawAll() { DrawRect({0, 0, FWidth, FHeight}); }

void TUpdateManager::ResizeBitmap() { FBitmap.Resize(FWidth, FHeight); }

void TUpdateManager::DrawAgainAfterSuspension() {
  // Interrupted by a suspension (not by the end of the thread): the picture is left half merged and nothing asks
  // for the rest, so the whole view is drawn once the updates resume.
  if (!Terminated()) FRedrawState = 1;
}

void TUpdateManager::ClearRedraw() {
  // Only a running redraw is ended. A flush that finishes while a request waits finds 1 here and
  // leaves it to be served.
  std::int32_t running = 2;
  FRedrawState.compare_exchange_strong(running, 0);
}

TLayer* TUpdateManager::FirstLayer() const {
  const TLayerRefList& all = FLayers.All();
  std::int32_t index = -1;
  return all.GetNextLayer(index) ? all.GetLayer(index) : nullptr;
}

const TRGBAColor* TUpdateManager::MergeRow(std::int32_t x, std::int32_t y, std::int32_t count,
                                           TMergeBackgroundMode background, TMergeOptions options) {
  return FMergeEngine.MergeLine(FLayers, x, y, count, background, options);
}

void TUpdateManager::DrawRect(const TRect& r) {
  std::lock_guard lock(FMergeSection);
  const TLayer* first = FirstLayer();
  // With different sizes a rectangle in layer pixels does not fit the view, so R is ignored and
  // everything is drawn.
  if (first != nullptr && (first->Image().Width() != FBitmap.Width() || first->Image().Height() != FBitmap.Height())) {
    RenderAll(TAnimatedUpdateAction::uaUpdate);
    return;
  }
  if (!FCorners.IsDefault()) {
    if (MergeIsSlow()) {
      RenderAll(TAnimatedUpdateAction::uaUpdateFast);
      // A 1 means a newer request, or that the fast pass was interrupted and has asked for a
      // redraw itself. Refining would be wasted in both cases.
      if (FRedrawState != 1) RenderAll(TAnimatedUpdateAction::uaRefine);
    } else {
      RenderAll(TAnimatedUpdateAction::uaUpdate);
    }
    return;
  }
  TConverterScope converter(FMergeEngine, [this](TFractalMergeEngine&, TLayerItem& item, std::int32_t x,
                                                  std::int32_t y, std::int32_t count, TRGBAColor* line,
                                                  TMergeOptions) { ConvertLayerLine(item, x, y, count, line); });
  FProgressTimer.Start();
  std::uint32_t nextReport = kProgressInterval;
  // Dirty rectangles may reach beyond the bitmap. If nothing is left of the width, no row is
  // merged, but the redraw still ends and is reported.
  const TRect clipped{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, FBitmap.Width()),
                      std::min(r.Bottom, FBitmap.Height())};
  const std::int32_t width = clipped.Right - clipped.Left;
  if (width > 0) {
    for (std::int32_t y = clipped.Top; y < clipped.Bottom; ++y) {
      FBitmap.Import(clipped.Left, y, width,
                     MergeRow(clipped.Left, y, width, TMergeBackgroundMode::mbBlocks, {TMergeOption::moUseMaskOnly}));
      if (FInterrupted) {
        DrawAgainAfterSuspension();
        return;
      }
      // A redraw request stops a long redraw, but only after its first report.
      if (FRedrawState == 1 && nextReport > kProgressInterval) return;
      // Reports fall due at 250 ms, 500 ms and so on, so a short redraw reports nothing. In a
      // rectangle of 201 rows, the row at offset 50 reports 25 percent.
      if (FProgressTimer.Interval() > nextReport) {
        if (OnProgress)
          OnProgress(this, std::clamp(platform::MulDiv(100, y - clipped.Top, clipped.Bottom - clipped.Top - 1), 0, 100));
        nextReport += kProgressInterval;
      }
    }
  }
  ClearRedraw();
  if (OnInvalidate) OnInvalidate(this, clipped);
}

// Times a single row and multiplies by the height: with 1000 rows, anything above 0.2 ms for the
// row counts as slow.
bool TUpdateManager::MergeIsSlow() {
  TConverterScope converter(FMergeEngine, [this](TFractalMergeEngine&, TLayerItem& item, std::int32_t x,
                                                  std::int32_t y, std::int32_t count, TRGBAColor* line,
                                                  TMergeOptions) { ConvertLayerLine(item, x, y, count, line); });
  const auto start = std::chrono::steady_clock::now();
  MergeRow(0, FHeight / 2, FWidth, TMergeBackgroundMode::mbBlocks,
           {TMergeOption::moUseMaskOnly, TMergeOption::moEditable});
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  FProgressTimer.Start();
  return elapsed.count() * FHeight > kSlowMergeSeconds;
}

void TUpdateManager::RenderAll(TAnimatedUpdateAction action, TLayer* layer) {
  const bool resample = action == TAnimatedUpdateAction::uaUpdateIndex;
  // Resampling works in the layer's pixels: a whole multiple of the view's.
  const std::int32_t scale = resample && FWidth > 0 ? std::max(layer->Image().Width() / FWidth, 1) : 1;
  const TLayer* first = FirstLayer();
  FUpdateCorners = ComputeUpdateCorners(FCorners, FWidth, FHeight, first ? first->Image().Width() : FWidth,
                                        first ? first->Image().Height() : FHeight, scale);
  SortUpdateCorners(FUpdateCorners);
  // ConvertAnimatedLine reads the corners and the action from these fields, so both must be set
  // before the first row is merged.
  FUpdateAction = action;
  if (resample) {
    TLayerImage& image = layer->Image();
    const auto rowBytes = static_cast<std::size_t>(image.Width()) * static_cast<std::size_t>(image.PixelSize());
    // A target row can draw on any source row, so the result is collected in a second buffer and
    // copied back only when complete. Writing in place would overwrite pixels that later rows
    // still need.
    std::vector<std::uint8_t> buffer(rowBytes * static_cast<std::size_t>(image.Height()));
    for (std::int32_t y = 0; y < image.Height(); ++y)
      TransformLine(FUpdateCorners, image, y, buffer.data() + rowBytes * static_cast<std::size_t>(y), FWidth, FHeight,
                    action, false);
    if (!buffer.empty()) std::memcpy(image.Data(), buffer.data(), buffer.size());
    ClearRedraw();
    return;
  }
  TConverterScope converter(FMergeEngine, [this](TFractalMergeEngine&, TLayerItem& item, std::int32_t,
                                                  std::int32_t y, std::int32_t, TRGBAColor* line,
                                                  TMergeOptions options) { ConvertAnimatedLine(item, y, line, options); });
  const bool fast = action == TAnimatedUpdateAction::uaUpdateFast;
  TMergeOptions options{TMergeOption::moUseMaskOnly, TMergeOption::moEditable};
  if (fast) options.Include(TMergeOption::moFast);
  // The fast pass merges half the columns of every second row, about a quarter of the work: 400
  // pixels in each of 300 rows for 800 x 600.
  const std::int32_t count = fast ? FWidth / 2 : FWidth;
  for (std::int32_t y = 0; y < FHeight; y += fast ? 2 : 1) {
    const TRGBAColor* line = MergeRow(0, y, count, TMergeBackgroundMode::mbBlocks, options);
    if (fast)
      FBitmap.ImportLowRes(0, y, count, line);
    else
      FBitmap.Import(0, y, count, line);
    if (FInterrupted) {
      DrawAgainAfterSuspension();
      return;
    }
    // Only the refining pass gives way to a newer request, since the fast pass has already put a
    // complete picture on show.
    if (action == TAnimatedUpdateAction::uaRefine && FRedrawState == 1) return;
  }
  ClearRedraw();
  if (OnInvalidate) OnInvalidate(this, {0, 0, FWidth, FHeight});
}

// ---- line converters ----

void TUpdateManager::ConvertLayerLine(TLayerItem& item, std::int32_t x, std::int32_t y, std::int32_t count,
                                      TRGBAColor* line) {
  WithLayerImage(item, [&](TLayer&, const TLayerImage& image) { image.ReadColors(x, y, count, line); });
}

void TUpdateManager::ConvertLayerLineHalf(TLayerItem& item, std::int32_t x, std::int32_t y, std::int32_t count,
                                          TRGBAColor* line) {
  WithLayerImage(item, [&](TLayer&, const TLayerImage& image) {
    // The two rows of the pairs as colours, averaged in linear light.
    thread_local std::vector<TRGBAColor> rows;
    // Room for two rows of 2 * Count pixels. With X = 10 and Count = 100, columns 20 to 219 of
    // rows 2 * Y and 2 * Y + 1 are read. The buffer lives on per thread, which saves an allocation
    // for each line.
    rows.resize(4 * static_cast<std::size_t>(count));
    image.ReadColors(2 * x, 2 * y, 2 * count, rows.data());
    image.ReadColors(2 * x, 2 * y + 1, 2 * count, rows.data() + 2 * count);
    AverageColorLines2x2(rows.data(), rows.data() + 2 * count, line, count);
  });
}

void TUpdateManager::ConvertAnimatedLine(TLayerItem& item, std::int32_t y, TRGBAColor* line, TMergeOptions options) {
  WithLayerImage(item, [&](TLayer& layer, const TLayerImage& image) {
    const bool animated = FAnimateAllLayers || (layer.Editable() && options.Contains(TMergeOption::moEditable));
    TransformLine(FUpdateCorners, image, y, line, FWidth, FHeight, FUpdateAction, animated);
  });
}

// ---- image lines ----

void TUpdateManager::GetImageLine(std::int32_t y, void* line, TMergeBackgroundMode background) {
  // The update thread uses the same engine and converter, so a line must not be merged in the
  // middle of its redraw.
  std::lock_guard lock(FMergeSection);
  const TLayer* first = FirstLayer();
  // Only an exact double in both directions counts: 400 x 300 for a layer of 800 x 600. Any other
  // size is read pixel for pixel.
  const bool half = first != nullptr && 2 * FWidth == first->Image().Width() && 2 * FHeight == first->Image().Height();
  TConverterScope converter(FMergeEngine, [this, half](TFractalMergeEngine&, TLayerItem& item, std::int32_t x,
                                                        std::int32_t row, std::int32_t count, TRGBAColor* pixels,
                                                        TMergeOptions) {
    if (half)
      ConvertLayerLineHalf(item, x, row, count, pixels);
    else
      ConvertLayerLine(item, x, row, count, pixels);
  });
  const TRGBAColor* merged = MergeRow(0, y, FWidth, background, {});
  // The caller's buffer must hold the view's width in TRGBAColor here and in TRGBColor otherwise.
  if (background == TMergeBackgroundMode::mbTransparent)
    std::copy_n(merged, FWidth, static_cast<TRGBAColor*>(line));
  else
    ColorLineTo24Bit(merged, static_cast<TRGBColor*>(line), FWidth);
}

// ---- the thumbnail ----

void TUpdateManager::SizePreview() {
  std::lock_guard lock(FPreviewSection);
  std::int32_t width = 0, height = 0;
  LayerPreviewSize(FWidth, FHeight, FPixelsPerInch, width, height);
  FPreview.SetSize(width, height);
  // Drops a lock as well, because the resized thumbnail has to be computed again.
  InvalidatePreview();
}

void TUpdateManager::SetPixelsPerInch(std::int32_t value) {
  if (value == FPixelsPerInch) return;
  FPixelsPerInch = value;
  SizePreview();
}

void TUpdateManager::UpdatePreview() {
  // The thumbnail reads the bitmap that the thread writes under the merge lock. The preview lock is always taken
  // first, never under the merge lock.
  std::lock_guard lock(FMergeSection);
  FPreview.UpdatePreview();
}

void TUpdateManager::MakePreviewValid() {
  std::lock_guard lock(FPreviewSection);
  // A locked thumbnail counts as up to date, however much the bitmap has changed since.
  if (FPreviewStatus != TUpdatePreviewStatus::psInvalid) return;
  UpdatePreview();
  FPreviewStatus = TUpdatePreviewStatus::psValid;
}

void TUpdateManager::LockPreview() {
  std::lock_guard lock(FPreviewSection);
  // Must come before the status changes, or an outdated picture would be frozen. It takes the
  // preview lock again, which is why that mutex is recursive.
  MakePreviewValid();
  FPreviewStatus = TUpdatePreviewStatus::psLocked;
}

void TUpdateManager::DrawPreview(IBitmapCanvas& canvas, std::int32_t x, std::int32_t y) {
  std::lock_guard lock(FPreviewSection);
  MakePreviewValid();
  FPreview.Draw(canvas, {x, y, x + FPreview.Width(), y + FPreview.Height()});
}

void TUpdateManager::GeneratePreview(TBackingBitmap& preview) {
  std::lock_guard lock(FPreviewSection);
  MakePreviewValid();
  preview = FPreview;
}

}  // namespace zt
