#pragma once
// TCommonEvent: an event that threads wait for. Created not signalled. A manual-reset event stays signalled
// until ResetEvent and releases every waiter; an auto-reset event releases one waiter and resets itself.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "foundation/Object.h"

namespace zt {

enum class TCommonEventType { etManualReset, etAutoReset };
enum class TWaitResult { wrSignaled, wrTimeout };

class TCommonEvent : public TObject {
 public:
  // A time-out that never ends.
  static constexpr std::uint32_t kInfinite = 0xFFFFFFFF;

  explicit TCommonEvent(TCommonEventType eventType);

  void SetEvent();
  void ResetEvent();
  // Waits without time limit.
  TWaitResult WaitFor();
  TWaitResult WaitFor(std::uint32_t milliseconds);

 private:
  const bool FAutoReset;
  bool FSignaled = false;
  std::mutex FLock;
  std::condition_variable FChanged;
};

}  // namespace zt
