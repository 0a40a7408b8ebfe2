/*
 * Lets threads block on a flag, FSignaled, that is guarded by FLock and announced through
 * FChanged.
 */
#include "foundation/threads/CommonEvent.h"

#include <chrono>

namespace zt {

TCommonEvent::TCommonEvent(TCommonEventType eventType) : FAutoReset(eventType == TCommonEventType::etAutoReset) {}

void TCommonEvent::SetEvent() {
  std::lock_guard lock(FLock);
  FSignaled = true;
  if (FAutoReset)
    FChanged.notify_one();
  else
    FChanged.notify_all();
}

void TCommonEvent::ResetEvent() {
  std::lock_guard lock(FLock);
  FSignaled = false;
}

TWaitResult TCommonEvent::WaitFor() { return WaitFor(kInfinite); }

TWaitResult TCommonEvent::WaitFor(std::uint32_t milliseconds) {
  std::unique_lock lock(FLock);
  // Checked before sleeping and after each wake-up, so an earlier SetEvent is not missed.
  const auto signaled = [this] { return FSignaled; };
  if (milliseconds == kInfinite)
    FChanged.wait(lock, signaled);
  else if (!FChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), signaled))
    return TWaitResult::wrTimeout;
  // Still under the lock, so one waiter takes the signal; two SetEvent calls before a wait release
  // one.
  if (FAutoReset) FSignaled = false;
  return TWaitResult::wrSignaled;
}

}  // namespace zt
