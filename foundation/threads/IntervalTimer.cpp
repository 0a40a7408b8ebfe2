#include "foundation/threads/IntervalTimer.h"

#include <chrono>

namespace zt {

std::uint32_t MillisecondTick() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

TIntervalTimer::TIntervalTimer(TTickSource tickSource) : FTickSource(tickSource), FStartTime(tickSource()) {}

void TIntervalTimer::Start() { FStartTime = FTickSource(); }

std::uint32_t TIntervalTimer::Interval() const { return FTickSource() - FStartTime; }

std::int64_t ElapsedMilliseconds(std::uint32_t start) { return ElapsedMilliseconds(start, MillisecondTick()); }

std::int64_t ElapsedMilliseconds(std::uint32_t start, std::uint32_t now) {
  // Modulo 2^32 like Interval: a plain 64-bit difference turns negative once the tick wraps, and a time-out
  // measured with it would then not end for another 49 days.
  return static_cast<std::uint32_t>(now - start);
}

}  // namespace zt
