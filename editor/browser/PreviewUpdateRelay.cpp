/*
 * Turns each post into a queued call that holds only a weak token, and counts both ends.
 */
#include "editor/browser/PreviewUpdateRelay.h"

#include <utility>

namespace zt {

TPreviewUpdateRelay::TPreviewUpdateRelay(platform::IMainThreadDispatcher& dispatcher, TUpdate onUpdate)
    : FDispatcher(dispatcher),
      FOnUpdate(std::move(onUpdate)),
      FToken(std::make_shared<TPreviewUpdateRelay*>(this)),
      FWeakToken(FToken) {}

// Drops the lasting strong reference, so calls still queued fail to lock.
TPreviewUpdateRelay::~TPreviewUpdateRelay() { FToken.reset(); }

void TPreviewUpdateRelay::Post(int thread) {
  ++FPostCount;
  FDispatcher.Post([token = FWeakToken, thread] {
    const std::shared_ptr<TPreviewUpdateRelay*> alive = token.lock();
    if (!alive) return;
    TPreviewUpdateRelay& self = **alive;
    // Counted even when the callback is empty.
    ++self.FDeliveredCount;
    if (self.FOnUpdate) self.FOnUpdate(thread);
  });
}

}  // namespace zt
