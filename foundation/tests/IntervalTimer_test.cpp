/*
 * Checks millisecond intervals taken from a 32-bit tick that wraps around. The first test feeds
 * the timer a tick it sets by hand, so results are exact; the second uses the real tick and can
 * only check bounds.
 */
#include "foundation/threads/IntervalTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zt {
namespace {

std::uint32_t FakeTick = 0;
std::uint32_t ReadFakeTick() { return FakeTick; }

TEST(IntervalTimer, MeasuresAcrossTheWrapOfTheTick) {
  struct TCase {
    std::uint32_t Start, Now, Elapsed;
  };
  // Unsigned subtraction carries across the wrap: from 0xFFFFFFF0 to 0x10 is 0x10 ticks to reach
  // zero and 0x10 beyond, 0x20 in all.
  const TCase cases[] = {
      {1000, 1250, 250},
      {0xFFFFFFF0u, 0x10, 0x20},
      {0xFFFFFFFFu, 0, 1},
      {0, 0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Start);
    FakeTick = c.Start;
    TIntervalTimer timer(ReadFakeTick);
    FakeTick = c.Now;
    EXPECT_EQ(timer.Interval(), c.Elapsed);
    EXPECT_EQ(ElapsedMilliseconds(c.Start, c.Now), static_cast<std::int64_t>(c.Elapsed));
    timer.Start();
    EXPECT_EQ(timer.Interval(), 0u);
  }
}

// The real tick measures what the steady clock measures around it, give or take the millisecond that cutting
// to whole milliseconds loses at each end.
TEST(IntervalTimer, RealTickMeasuresAnInterval) {
  using namespace std::chrono;
  constexpr milliseconds kPause{30};
  const auto outerStart = steady_clock::now();
  const std::uint32_t start = MillisecondTick();
  const TIntervalTimer timer;
  std::this_thread::sleep_for(kPause);
  const std::uint32_t interval = timer.Interval();
  const std::int64_t elapsed = ElapsedMilliseconds(start);
  const auto outer = duration_cast<milliseconds>(steady_clock::now() - outerStart).count();
  // Both readings lie inside the outer clock's span, so they may range from 29 ms to one more than
  // outer.
  for (const std::int64_t measured : {static_cast<std::int64_t>(interval), elapsed}) {
    EXPECT_GE(measured, kPause.count() - 1);
    EXPECT_LE(measured, outer + 1);
  }
}

}  // namespace
}  // namespace zt
