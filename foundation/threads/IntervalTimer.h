#pragma once
// Millisecond timing on a 32-bit tick that wraps about every 49.7 days; differences are taken modulo 2^32,
// so a measurement across the wrap still gives the true elapsed time.

#include <cstdint>

namespace zt {

// Milliseconds of a steady clock, truncated to 32 bits.
std::uint32_t MillisecondTick();

using TTickSource = std::uint32_t (*)();

class TIntervalTimer {
 public:
  // Starts at once.
  explicit TIntervalTimer(TTickSource tickSource = MillisecondTick);

  void Start();
  // Milliseconds since Start.
  std::uint32_t Interval() const;

 private:
  TTickSource FTickSource;
  std::uint32_t FStartTime;
};

// Milliseconds from the tick Start to now.
std::int64_t ElapsedMilliseconds(std::uint32_t start);
// The same with the current tick given.
std::int64_t ElapsedMilliseconds(std::uint32_t start, std::uint32_t now);

}  // namespace zt
