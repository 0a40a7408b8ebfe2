/*
 * Checks both kinds of event. A manual-reset event stays signalled until it is reset, while an
 * auto-reset event is used up by one successful wait. A wait of 0 milliseconds only asks for the
 * present state.
 */
#include "foundation/threads/CommonEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zt {
namespace {

// A limit on the waits in worker threads, so that a lost signal fails the test instead of hanging
// it.
constexpr std::uint32_t kSafetyMilliseconds = 10000;

TEST(CommonEvent, ManualResetReleasesEveryWaiterAndStaysSignalled) {
  TCommonEvent event(TCommonEventType::etManualReset);
  EXPECT_EQ(event.WaitFor(0), TWaitResult::wrTimeout);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (event.WaitFor(kSafetyMilliseconds) == TWaitResult::wrSignaled) ++released;
    });
  // Waiters may arrive before or after this call; the signal stays, so all three are released.
  event.SetEvent();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(released, 3);
  EXPECT_EQ(event.WaitFor(), TWaitResult::wrSignaled);
  event.ResetEvent();
  EXPECT_EQ(event.WaitFor(1), TWaitResult::wrTimeout);
}

TEST(CommonEvent, AutoResetReleasesOneWaiterAndResets) {
  TCommonEvent event(TCommonEventType::etAutoReset);
  event.SetEvent();
  EXPECT_EQ(event.WaitFor(0), TWaitResult::wrSignaled);
  EXPECT_EQ(event.WaitFor(0), TWaitResult::wrTimeout);

  // A released waiter consumes the signal.
  std::thread waiter([&] { EXPECT_EQ(event.WaitFor(kSafetyMilliseconds), TWaitResult::wrSignaled); });
  // If the waiter has not reached its wait yet, the signal is kept for it.
  event.SetEvent();
  waiter.join();
  EXPECT_EQ(event.WaitFor(0), TWaitResult::wrTimeout);
}

}  // namespace
}  // namespace zt
