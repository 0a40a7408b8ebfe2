#pragma once
// Calculation timers: how long a document has been calculating, how long it still needs, how far it has come and
// how fast it goes. A derived timer says where the counts come from (the layers' statistics).
//
// Times are TDateTime values (days as a double). The clock is a steady one, so a change of the wall clock (or of
// daylight saving) never makes a calculation look longer or shorter; tests give a clock of their own. Timers lock
// themselves: the user-interface thread reads them while worker threads move the counts.

#include <cstdint>
#include <string>

#include "foundation/threads/LockedObject.h"
#include "foundation/TextConversion.h"

namespace zt {

// "h:mm:ss.hh": hours not wrapped at 24, the lower fields truncated and at most 59, 59 and 99.
std::string FormatCalculationTime(TDateTime time);

// The current time of a steady clock, in days.
using TCalculationClock = TDateTime (*)();
TDateTime SteadyClockDays();

class TCalculationTimer : public TLockedObject {
 public:
  explicit TCalculationTimer(TCalculationClock clock = SteadyClockDays);
  virtual ~TCalculationTimer() = default;

  // From zero; nothing while running.
  void Start();
  // Keeps the elapsed time; nothing while stopped.
  void Stop();
  // Goes on from the elapsed time kept; nothing while running.
  void Resume();
  bool Running();

  TDateTime Elapsed();
  void SetElapsed(TDateTime value);
  std::string ElapsedText() { return FormatCalculationTime(Elapsed()); }
  // Elapsed × (Total − Processed) / Processed; 0 before the first pixel.
  TDateTime Remaining();
  std::string RemainingText() { return FormatCalculationTime(Remaining()); }
  // Processed / Total within 0..1; 0 without a total.
  double Progress();
  // Progress in whole percent, halves to even.
  std::int32_t Percent();
  // 0 until some time has passed.
  double PixelsPerSec();

 protected:
  // The pixels calculated so far and the pixels of the whole calculation.
  virtual void GetCounts(std::int64_t& processed, std::int64_t& total) = 0;

 private:
  TCalculationClock FClock;
  TDateTime FStartTime = 0;
  TDateTime FElapsedTime = 0;
  bool FRunning = false;
};

}  // namespace zt
