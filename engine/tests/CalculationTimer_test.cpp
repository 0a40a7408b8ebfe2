// Calculation timers: the time texts (hours beyond a day, truncation just below a day), the running clock across
// stop and resume, and progress, remaining time and speed from the counts.

#include "engine/calculation/CalculationTimer.h"

#include <gtest/gtest.h>

#include <string>

namespace zt {
namespace {

constexpr double kSecond = 1.0 / 86400;

// A clock the test moves by hand.
TDateTime GTestNow = 0;
TDateTime TestClock() { return GTestNow; }

class TCountedTimer : public TCalculationTimer {
 public:
  TCountedTimer() : TCalculationTimer(TestClock) {}
  std::int64_t Processed = 0;
  std::int64_t Total = 0;

 protected:
  void GetCounts(std::int64_t& processed, std::int64_t& total) override {
    processed = Processed;
    total = Total;
  }
};

class CalculationTimer : public ::testing::Test {
 protected:
  void SetUp() override { GTestNow = 1000; }
  static void Advance(double seconds) { GTestNow += seconds * kSecond; }
};

TEST(CalculationTimeText, HoursGoOnPastADayAndLowerFieldsAreTruncated) {
  struct {
    TDateTime time;
    const char* text;
  } cases[] = {
      {1.5, "36:00:00.00"},
      {0.999999999, "23:59:59.99"},
      {0, "0:00:00.00"},
      {(3600 + 2 * 60 + 3.456) * kSecond, "1:02:03.45"},
      {59.999 * kSecond, "0:00:59.99"},
      {400.25, "9606:00:00.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatCalculationTime(c.time), c.text) << c.time;
}

TEST_F(CalculationTimer, ResumeGoesOnFromTheElapsedTimeAndStartBeginsAtZero) {
  TCountedTimer timer;
  timer.Start();
  Advance(10);
  EXPECT_NEAR(timer.Elapsed(), 10 * kSecond, 1e-12);
  timer.Start();  // already running: keeps its start
  Advance(5);
  timer.Stop();
  Advance(100);  // stopped: the clock does not count
  EXPECT_NEAR(timer.Elapsed(), 15 * kSecond, 1e-12);
  EXPECT_EQ(timer.ElapsedText(), "0:00:15.00");
  timer.Resume();
  Advance(5);
  EXPECT_NEAR(timer.Elapsed(), 20 * kSecond, 1e-12);
  timer.Resume();  // already running: changes nothing
  EXPECT_NEAR(timer.Elapsed(), 20 * kSecond, 1e-12);
  timer.Stop();
  timer.Start();
  Advance(1);
  EXPECT_NEAR(timer.Elapsed(), 1 * kSecond, 1e-12);
}

TEST_F(CalculationTimer, ElapsedSetFromALoadedDocumentRunsOnFromThere) {
  TCountedTimer timer;
  timer.SetElapsed(3600 * kSecond);
  EXPECT_NEAR(timer.Elapsed(), 3600 * kSecond, 1e-12);
  timer.Resume();
  Advance(60);
  EXPECT_EQ(timer.ElapsedText(), "1:01:00.00");
}

TEST_F(CalculationTimer, ProgressRemainingTimeAndSpeedFollowTheCounts) {
  TCountedTimer timer;
  EXPECT_EQ(timer.Progress(), 0);  // no total
  EXPECT_EQ(timer.Remaining(), 0);
  EXPECT_EQ(timer.PixelsPerSec(), 0);  // no time yet
  timer.Start();
  timer.Total = 1000;
  EXPECT_EQ(timer.Remaining(), 0);  // no pixel yet
  Advance(20);
  timer.Processed = 250;
  EXPECT_DOUBLE_EQ(timer.Progress(), 0.25);
  EXPECT_EQ(timer.Percent(), 25);
  EXPECT_NEAR(timer.Remaining(), 60 * kSecond, 1e-12);
  EXPECT_EQ(timer.RemainingText(), "0:01:00.00");
  EXPECT_NEAR(timer.PixelsPerSec(), 12.5, 1e-6);
  timer.Processed = 1005;  // counts that overshoot never give more than all
  EXPECT_EQ(timer.Progress(), 1);
  EXPECT_EQ(timer.Percent(), 100);
  timer.Processed = 125;  // 12.5 %: halves go to even
  timer.Total = 10000;
  EXPECT_EQ(timer.Percent(), 1);
  timer.Processed = 250;
  EXPECT_EQ(timer.Percent(), 2);
}

}  // namespace
}  // namespace zt
