#pragma once
// TErrorManagerRelay: how the error manager's notifications reach a window on the main thread. The manager
// notifies on whichever thread reported (calculation threads report run-time messages). On the main thread the
// relay calls OnChange at once. On any other thread it only posts one call of OnPosted through the main-thread
// dispatcher and returns: while a posted call waits, further notifications post nothing, so a flood of worker
// messages queues at most one call at a time.
//
// The window owns the relay; it is made and destroyed on the main thread. The destructor unsubscribes, which waits
// for a notification running on another thread, and drops the token that posted calls hold, so a call posted
// before runs into nothing. No Qt: the relay is tested under the thread sanitizer with a queued dispatcher.

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/MainThreadDispatcher.h"

namespace zt {

class TErrorManager;
class TObject;

class TErrorManagerRelay {
 public:
  // Subscribes to Manager, which must outlive the relay. The calling thread is the main thread.
  TErrorManagerRelay(TErrorManager& manager, platform::IMainThreadDispatcher& dispatcher,
                     std::function<void()> onChange, std::function<void()> onPosted);
  ~TErrorManagerRelay();
  TErrorManagerRelay(const TErrorManagerRelay&) = delete;
  TErrorManagerRelay& operator=(const TErrorManagerRelay&) = delete;

  // The calls posted so far (for the window's tests and the flood's).
  int PostCount() const { return FPostCount.load(); }

 private:
  void ManagerChanged(TObject* sender);

  TErrorManager& FManager;
  platform::IMainThreadDispatcher& FDispatcher;
  std::function<void()> FOnChange;
  std::function<void()> FOnPosted;
  std::thread::id FMainThread;
  // Posted calls find the relay through this token while it lives.
  std::shared_ptr<TErrorManagerRelay*> FToken;
  std::atomic<bool> FPosted{false};
  std::atomic<int> FPostCount{0};
};

}  // namespace zt
