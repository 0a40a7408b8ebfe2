#pragma once
// TPreviewUpdateRelay: how a browser window's preview threads tell it that a preview changed. A thread's update
// event calls Post on the preview thread; Post only queues one call of OnUpdate with the thread's number through
// the main-thread dispatcher and returns. The posted call finds the relay through a token that the window drops
// with the relay, so a call that arrives after the window went does nothing.
//
// The window makes and destroys the relay on the main thread, after its threads no longer report (their update
// events are cleared first). No Qt: the relay is tested under the thread sanitizer with a queued dispatcher.

#include <atomic>
#include <functional>
#include <memory>

#include "platform/MainThreadDispatcher.h"

namespace zt {

class TPreviewUpdateRelay {
 public:
  using TUpdate = std::function<void(int thread)>;

  TPreviewUpdateRelay(platform::IMainThreadDispatcher& dispatcher, TUpdate onUpdate);
  ~TPreviewUpdateRelay();
  TPreviewUpdateRelay(const TPreviewUpdateRelay&) = delete;
  TPreviewUpdateRelay& operator=(const TPreviewUpdateRelay&) = delete;

  // Any thread: queues OnUpdate(Thread) for the main thread.
  void Post(int thread);
  // The calls posted so far and the posted calls that reached OnUpdate.
  int PostCount() const { return FPostCount.load(); }
  int DeliveredCount() const { return FDeliveredCount.load(); }

 private:
  platform::IMainThreadDispatcher& FDispatcher;
  TUpdate FOnUpdate;
  // Posted calls find the relay through this token while it lives; the weak side is copied by the threads.
  std::shared_ptr<TPreviewUpdateRelay*> FToken;
  const std::weak_ptr<TPreviewUpdateRelay*> FWeakToken;
  std::atomic<int> FPostCount{0};
  std::atomic<int> FDeliveredCount{0};
};

}  // namespace zt
