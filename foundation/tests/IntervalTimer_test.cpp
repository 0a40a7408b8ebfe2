#include "foundation/IntervalTimer.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

std::uint32_t FakeTick = 0;
std::uint32_t ReadFakeTick() { return FakeTick; }

TEST(IntervalTimer, MeasuresAcrossTheWrapOfTheTick) {
  struct TCase {
    std::uint32_t Start, Now, Elapsed;
  };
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

TEST(IntervalTimer, RealTickDoesNotRunBackwards) {
  const std::uint32_t start = MillisecondTick();
  TIntervalTimer timer;
  EXPECT_GE(ElapsedMilliseconds(start), 0);
  EXPECT_LT(timer.Interval(), 0x80000000u);
}

}  // namespace
}  // namespace zt
