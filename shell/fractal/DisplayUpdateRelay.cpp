#include "shell/fractal/DisplayUpdateRelay.h"

#include <mutex>

#include "document/Fractal.h"

namespace zt {

// What the document's handlers and the posted calls share with the relay: they find it here, under the lock, and
// find nothing once it has gone.
struct TDisplayUpdateRelay::TShared {
  std::mutex Lock;
  TDisplayUpdateRelay* Relay = nullptr;
};

TDisplayUpdateRelay::TDisplayUpdateRelay(IDisplayUpdateTarget& target, platform::IMainThreadDispatcher& dispatcher)
    : FShared(std::make_shared<TShared>()),
      FTarget(target),
      FDispatcher(dispatcher),
      FMainThread(std::this_thread::get_id()) {
  FShared->Relay = this;
}

TDisplayUpdateRelay::~TDisplayUpdateRelay() {
  Bind(nullptr);
  // A handler the document called before it was unbound may still run: it waits here or finds nothing.
  std::lock_guard lock(FShared->Lock);
  FShared->Relay = nullptr;
}

void TDisplayUpdateRelay::Bind(TFractal* fractal) {
  if (FFractal != nullptr) {
    FFractal->SetOnInvalidate(nullptr);
    FFractal->SetOnDrawing(nullptr);
  }
  FFractal = fractal;
  if (fractal == nullptr) return;
  const std::weak_ptr<TShared> weak = FShared;
  fractal->SetOnInvalidate([weak, fractal](TObject*, const TRect& r) {
    if (const auto shared = weak.lock()) {
      std::lock_guard lock(shared->Lock);
      if (shared->Relay != nullptr) shared->Relay->FractalInvalidate(*fractal, r);
    }
  });
  fractal->SetOnDrawing([weak](TObject*, std::int32_t percent) {
    if (const auto shared = weak.lock()) {
      std::lock_guard lock(shared->Lock);
      if (shared->Relay != nullptr) shared->Relay->SetDrawingProgress(percent);
    }
  });
}

template <class TCall>
void TDisplayUpdateRelay::PostToTarget(TCall call) {
  FDispatcher.Post([weak = std::weak_ptr<TShared>(FShared), call] {
    const auto shared = weak.lock();
    if (shared == nullptr) return;
    TDisplayUpdateRelay* relay;
    {
      std::lock_guard lock(shared->Lock);
      relay = shared->Relay;
    }
    // The relay goes on this thread only: it cannot go between the look and the call.
    if (relay != nullptr) call(relay->FTarget);
  });
}

void TDisplayUpdateRelay::SetDrawingProgress(int percent) {
  if (FDrawingProgress.exchange(percent) == percent) return;
  PostToTarget([](IDisplayUpdateTarget& target) { target.DrawingProgressChanged(); });
}

bool TDisplayUpdateRelay::BeginPreview() {
  TPreviewLiveResize idle = TPreviewLiveResize::lrIdle;
  if (FPreviewLiveResize.compare_exchange_strong(idle, TPreviewLiveResize::lrUpdating)) return true;
  FPreviewLiveResize = TPreviewLiveResize::lrPending;
  return false;
}

void TDisplayUpdateRelay::FractalInvalidate(TFractal& fractal, const TRect& r) {
  if (FPreviewLiveResize.load() != TPreviewLiveResize::lrIdle) {
    if (fractal.UpdateManager().UpdatesFinished())
      PostToTarget([](IDisplayUpdateTarget& target) { target.LiveResizePreviewDone(); });
    return;
  }
  SetDrawingProgress(-1);
  if (std::this_thread::get_id() == FMainThread)
    FTarget.InvalidateImage(r, true);
  else
    PostToTarget([r](IDisplayUpdateTarget& target) { target.InvalidateImage(r, false); });
}

}  // namespace zt
