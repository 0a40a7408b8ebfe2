#pragma once
// The counters a layer's calculation keeps for the user (progress, inside pixels, the histogram of iteration
// counts) and that travel in resume records.
//
// TLayerStatistics holds the counts of one layer under its own lock. Each strip counts into its own
// TComputeStatistics without locking and flushes the differences into the layer's at most every 100 ms, at the
// end of its calculation and after loading counters. A strip's counters belong to the thread calculating it.

#include <array>
#include <cstdint>
#include <mutex>

#include "foundation/threads/IntervalTimer.h"

namespace zt {

class TStream;

inline constexpr std::int32_t kHistogramSize = 256;
inline constexpr std::uint32_t kStatisticsFlushInterval = 100;  // milliseconds
using THistogram = std::array<std::int32_t, kHistogramSize>;

// The counts both kinds of statistics keep, in the order of their records.
struct TStatisticsCounts {
  std::int32_t Processed = 0;
  std::int32_t Calculated = 0;
  std::int32_t Inside = 0;
  std::int32_t MinIterFound = 0;
  std::int32_t MaxIterFound = 0;
  THistogram Histogram{};
};

class TLayerStatistics {
 public:
  TLayerStatistics() = default;
  TLayerStatistics(const TLayerStatistics&) = delete;
  TLayerStatistics& operator=(const TLayerStatistics&) = delete;

  // A new calculation of Total pixels with MaxIter iterations: every count and the histogram zero.
  void Start(std::int32_t total, std::int32_t maxIter);

  void Lock() { FSection.lock(); }
  void Unlock() { FSection.unlock(); }

  // Version 1; version 0 (without the found counts) is read too.
  void SaveResumeState(TStream& stream) const;
  void LoadResumeState(TStream& stream);

  std::int32_t Total() const { return FTotal; }
  std::int32_t MaxIter() const { return FMaxIter; }
  // Calculated, solid, guessed or anti-aliased pixels.
  std::int32_t Processed() const { return FCounts.Processed; }
  // Pixels iterated, and those of them that reached MaxIter.
  std::int32_t Calculated() const { return FCounts.Calculated; }
  std::int32_t Inside() const { return FCounts.Inside; }
  // Iteration counts of outside pixels; 0 while none was found.
  std::int32_t MinIterFound() const { return FCounts.MinIterFound; }
  std::int32_t MaxIterFound() const { return FCounts.MaxIterFound; }
  // Processed / Total, 0 without a total.
  double Progress() const;

  // Bin Index counts outside pixels of (Index shl IterShift) + 1 .. (Index + 1) shl IterShift iterations; the bins
  // in use cover every count below MaxIter.
  std::int32_t Histogram(std::int32_t index) const { return FCounts.Histogram[index]; }
  std::int32_t HistogramCount() const { return FHistogramCount; }
  std::int32_t HistogramIteration(std::int32_t index) const { return (index << FIterShift) + 1; }
  std::int32_t IterShift() const { return FIterShift; }

  // An anti-aliasing pass: strips count only anti-aliased pixels.
  bool AntiAliasing() const { return FAntiAliasing; }
  void SetAntiAliasing(bool value) { FAntiAliasing = value; }

 private:
  friend class TComputeStatistics;

  // Shift and bin count from MaxIter.
  void ComputeShift();

  bool FAntiAliasing = false;
  TStatisticsCounts FCounts;
  std::int32_t FHistogramCount = 0;
  std::int32_t FIterShift = 0;
  std::int32_t FMaxIter = 0;
  std::recursive_mutex FSection;
  std::int32_t FTotal = 0;
};

class TComputeStatistics {
 public:
  // The layer's statistics outlive the strip's.
  explicit TComputeStatistics(TLayerStatistics& statistics, TTickSource tickSource = MillisecondTick);
  TComputeStatistics(const TComputeStatistics&) = delete;
  TComputeStatistics& operator=(const TComputeStatistics&) = delete;

  // An iterated pixel (nothing during an anti-aliasing pass).
  void ReportPixel(std::int32_t iterations);
  // A pixel a transformation made solid, and one guessed from its neighbours (nothing during anti-aliasing).
  void ReportSolidPixel();
  void ReportGuessedPixel();
  // An output pixel of the anti-aliasing pass.
  void ReportAntiAliasedPixel();
  // The calculated, solid and anti-aliased pixels reported since the last Keep stand.
  void Keep() { FUnkeptCount = 0; }
  // Those pixels are calculated again when the strip resumes: their counts are taken back (the found counts
  // stay, as the same pixels find them again).
  void Withdraw();
  // Flushes what changed since the last flush into the layer's statistics.
  void Update();
  // The strip is dropped and its pixels are calculated again by other strips: every count it passed on to the
  // layer is taken back and its own start from zero (the found counts stay, as the same pixels find them again).
  void Discard();

  // Version 0.
  void SaveResumeState(TStream& stream) const;
  // Takes the record unless it is older than what the strip has counted (then false, and the rest of the
  // record stays unread).
  bool ReportResumeState(TStream& stream);
  // The record replaces the strip's counts.
  void LoadResumeState(TStream& stream);

  const TStatisticsCounts& Counts() const { return FCounts; }
  std::int32_t Processed() const { return FCounts.Processed; }

 private:
  // A pixel reported since the last Keep: its histogram bin, or one of the kinds below.
  static constexpr std::int32_t kInsidePixel = -1;
  static constexpr std::int32_t kSolidPixel = -2;
  static constexpr std::int32_t kAntiAliasedPixel = -3;
  // A pass checks for a stop at least every this many pixels.
  static constexpr std::size_t kMaxUnkept = 4;

  // A flush when 100 ms have passed since the last one or the tick wrapped.
  void CheckUpdate();
  void RecordUnkept(std::int32_t pixel);

  TLayerStatistics& FStatistics;
  TTickSource FTickSource;
  TStatisticsCounts FCounts;
  // What the last flush passed on (the found counts are not used).
  TStatisticsCounts FOld;
  std::uint32_t FUpdateTime;
  std::array<std::int32_t, kMaxUnkept> FUnkept{};
  std::size_t FUnkeptCount = 0;
};

}  // namespace zt
