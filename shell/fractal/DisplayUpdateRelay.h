#pragma once
// TDisplayUpdateRelay: what the display update thread of a document reaches of the window that shows it. The
// document's invalidation and progress events may come on that thread; the relay keeps the redraw percentage and
// the live-resize preview state in atomics and hands everything else to the main thread through the main-thread
// dispatcher: a rectangle to repaint, a changed percentage, a finished preview. On the main thread itself a
// rectangle is repainted at once (the frames of an interactive zoom are drawn there).
//
// The window owns the relay; its target (the window's display) outlives it. Bind and the destructor run on the
// main thread; the destructor unbinds the document's events, and what was posted before runs into nothing. No Qt:
// the relay is tested under the thread sanitizer with a queued dispatcher.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "foundation/images/BackingBitmap.h"
#include "platform/MainThreadDispatcher.h"

namespace zt {

class TFractal;

// The live-resize preview: none running, one running, one running and a newer size waiting.
enum class TPreviewLiveResize : std::uint8_t { lrIdle, lrUpdating, lrPending };

// What the relay asks of the display, on the main thread.
class IDisplayUpdateTarget {
 public:
  // R (image pixels) was drawn again: repaint it, at once when Now, else when the display paints next.
  virtual void InvalidateImage(const TRect& r, bool now) = 0;
  virtual void DrawingProgressChanged() = 0;
  // The preview the update manager rendered for the live resize is complete.
  virtual void LiveResizePreviewDone() = 0;

 protected:
  ~IDisplayUpdateTarget() = default;
};

class TDisplayUpdateRelay {
 public:
  // The calling thread is the main thread.
  TDisplayUpdateRelay(IDisplayUpdateTarget& target, platform::IMainThreadDispatcher& dispatcher);
  ~TDisplayUpdateRelay();
  TDisplayUpdateRelay(const TDisplayUpdateRelay&) = delete;
  TDisplayUpdateRelay& operator=(const TDisplayUpdateRelay&) = delete;

  // Binds Fractal's OnInvalidate and OnDrawing (nullptr: the old one's are unbound).
  void Bind(TFractal* fractal);

  // -1 while no redraw runs.
  int DrawingProgress() const { return FDrawingProgress.load(); }
  // Any thread: a changed value is told to the target.
  void SetDrawingProgress(int percent);
  TPreviewLiveResize PreviewLiveResize() const { return FPreviewLiveResize.load(); }
  void SetPreviewLiveResize(TPreviewLiveResize value) { FPreviewLiveResize = value; }
  // From idle to updating; false when a preview runs already (it is then marked pending).
  bool BeginPreview();

  // The document's handlers (any thread). While a preview runs, an invalidation only looks whether the update
  // manager is done, and then tells so; otherwise it ends the redraw percentage and repaints R.
  void FractalInvalidate(TFractal& fractal, const TRect& r);

 private:
  struct TShared;

  // Posts Call(target) to the main thread; it runs only while the relay still exists.
  template <class TCall>
  void PostToTarget(TCall call);

  std::shared_ptr<TShared> FShared;
  IDisplayUpdateTarget& FTarget;
  platform::IMainThreadDispatcher& FDispatcher;
  std::thread::id FMainThread;
  TFractal* FFractal = nullptr;
  std::atomic<int> FDrawingProgress{-1};
  std::atomic<TPreviewLiveResize> FPreviewLiveResize{TPreviewLiveResize::lrIdle};
};

}  // namespace zt
