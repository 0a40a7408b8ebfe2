#pragma once
// A fractal window's progress source whose state and calculation timer (counts and clock) the test sets.

#include <cstdint>

#include "engine/calculation/CalculationTimer.h"
#include "shell/fractal/FractalProgress.h"

namespace zt::test {

// The clock of every TTestTimer, in days.
inline TDateTime gTestNow = 0;
inline TDateTime TestClock() { return gTestNow; }
inline constexpr TDateTime kTestSecond = 1.0 / 86400;

class TTestTimer : public TCalculationTimer {
 public:
  TTestTimer() : TCalculationTimer(&TestClock) {}
  std::int64_t Processed = 0;
  std::int64_t Total = 100;

 protected:
  void GetCounts(std::int64_t& processed, std::int64_t& total) override {
    processed = Processed;
    total = Total;
  }
};

class TProgressDouble : public IFractalProgress {
 public:
  bool Updating() const override { return IsUpdating; }
  bool Computing() const override { return IsComputing; }
  bool Finished() const override { return IsFinished; }
  TCalculationTimer& Timer() const override { return FTimer; }
  TTestTimer& CountedTimer() { return FTimer; }

  bool IsUpdating = false;
  bool IsComputing = false;
  bool IsFinished = true;

 private:
  mutable TTestTimer FTimer;
};

}  // namespace zt::test
