/*
 * Measures running time and derives the remaining time, progress and speed from it and the counts
 * that GetCounts delivers. While the timer runs, the start time is what counts and the elapsed
 * time is worked out from it; once stopped, the stored elapsed time counts. Remaining and
 * PixelsPerSec call Elapsed with the lock held, so one thread must be able to take the lock twice.
 */
#include "engine/calculation/CalculationTimer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace zt {

namespace {

constexpr double kSecondsPerDay = 86400;
constexpr double kHundredthsPerDay = kSecondsPerDay * 100;
// Day fractions are seldom exact in binary: a time a few nanoseconds short of a whole hundredth (15 seconds
// measured on the clock) shows as that hundredth rather than one less.
constexpr double kHundredthTolerance = 1e-6;

}  // namespace

std::string FormatCalculationTime(TDateTime time) {
  // Truncated to whole hundredths, so every field is truncated and never reaches 60 (or 100).
  const double scaled = std::max(time, 0.0) * kHundredthsPerDay + kHundredthTolerance;
  const auto hundredths = static_cast<long long>(std::floor(scaled));
  char text[96];
  // 366105 hundredths give 1:01:01.05; the precision in the format pads the lower fields with
  // zeros.
  std::snprintf(text, sizeof text, "%lld:%.2lld:%.2lld.%.2lld", hundredths / 360000, hundredths / 6000 % 60,
                hundredths / 100 % 60, hundredths % 100);
  return text;
}

TDateTime SteadyClockDays() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration<double>(now).count() / kSecondsPerDay;
}

TCalculationTimer::TCalculationTimer(TCalculationClock clock) : FClock(clock) {}

void TCalculationTimer::Start() {
  TLockGuard guard(*this);
  if (FRunning) return;
  FElapsedTime = 0;
  FRunning = true;
  FStartTime = FClock();
}

void TCalculationTimer::Stop() {
  TLockGuard guard(*this);
  if (!FRunning) return;
  FElapsedTime = FClock() - FStartTime;
  FRunning = false;
}

void TCalculationTimer::Resume() {
  TLockGuard guard(*this);
  if (FRunning) return;
  // Moves the start back by the time kept, so the pause is left out: with 10 seconds kept and the
  // clock at 100, the start becomes 90, and at 105 Elapsed gives 15.
  FStartTime = FClock() - FElapsedTime;
  FElapsedTime = 0;
  FRunning = true;
}

bool TCalculationTimer::Running() {
  TLockGuard guard(*this);
  return FRunning;
}

TDateTime TCalculationTimer::Elapsed() {
  TLockGuard guard(*this);
  if (FRunning) FElapsedTime = FClock() - FStartTime;
  return FElapsedTime;
}

void TCalculationTimer::SetElapsed(TDateTime value) {
  TLockGuard guard(*this);
  // Setting both fields makes the value hold in either state: a running timer counts on from it, a
  // stopped one returns it.
  FStartTime = FClock() - value;
  FElapsedTime = value;
}

TDateTime TCalculationTimer::Remaining() {
  TLockGuard guard(*this);
  std::int64_t processed = 0, total = 0;
  GetCounts(processed, total);
  if (processed <= 0) return 0;
  // After 30 seconds with 25 of 100 pixels done, this gives 30 * 75 / 25 = 90 seconds, assuming
  // the pace so far holds.
  return Elapsed() * static_cast<double>(total - processed) / static_cast<double>(processed);
}

double TCalculationTimer::Progress() {
  TLockGuard guard(*this);
  std::int64_t processed = 0, total = 0;
  GetCounts(processed, total);
  if (total <= 0) return 0;
  return std::clamp(static_cast<double>(processed) / static_cast<double>(total), 0.0, 1.0);
}

std::int32_t TCalculationTimer::Percent() { return static_cast<std::int32_t>(std::nearbyint(Progress() * 100)); }

double TCalculationTimer::PixelsPerSec() {
  TLockGuard guard(*this);
  const TDateTime elapsed = Elapsed();
  if (elapsed <= 0) return 0;
  std::int64_t processed = 0, total = 0;
  GetCounts(processed, total);
  return static_cast<double>(processed) / (elapsed * kSecondsPerDay);
}

}  // namespace zt
