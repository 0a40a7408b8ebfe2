/*
 * Counts pixels per strip without locking and merges them into the layer's totals. The reporting
 * methods change only the strip's FCounts; Update, under the layer's lock, adds the difference
 * between FCounts and FOld, which remembers what was passed on before. Taking pixels back
 * therefore needs no separate path: Withdraw and Discard lower FCounts, and a flush carries the
 * negative difference. Resume records replace FCounts and reach the layer in the same way.
 */
#include "engine/calculation/LayerStatistics.h"

#include <algorithm>
#include <limits>

#include "engine/calculation/ResumeState.h"
#include "foundation/threads/LockedObject.h"
#include "foundation/ScopeExit.h"

namespace zt {
namespace {

// The two records are versioned separately: the found counts came into the layer's record with
// version 1, while a strip's version 0 already has them.
constexpr std::int32_t kLayerRecordVersion = 1;
constexpr std::int32_t kStripRecordVersion = 0;

// Counts come from records too: sums are taken in 64 bits and kept within 32.
std::int32_t AddCount(std::int32_t count, std::int64_t difference, std::int64_t limit) {
  // With a count of 90, a difference of 20 and a limit of 100 the result is 100. A negative
  // difference is allowed and lowers the count.
  const std::int64_t sum = std::min<std::int64_t>(count + difference, limit);
  return static_cast<std::int32_t>(std::max<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min()));
}

// Histogram bins wrap like the counters they are.
std::int32_t AddWrapping(std::int32_t a, std::int32_t b, std::int32_t c) {
  // Unsigned arithmetic makes the overflow defined; a = 5, b = 7, c = 4 gives 8.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b) -
                                   static_cast<std::uint32_t>(c));
}

// The counts after Processed, without the found counts in an old layer record.
void ReadCounts(TStream& stream, TStatisticsCounts& counts, bool withFound) {
  // Processed is read by the caller, because ReportResumeState must compare it before it takes the
  // rest. Without found counts the two fields keep the caller's values.
  counts.Calculated = ReadResumeInt32(stream);
  counts.Inside = ReadResumeInt32(stream);
  if (withFound) {
    counts.MinIterFound = ReadResumeInt32(stream);
    counts.MaxIterFound = ReadResumeInt32(stream);
  }
  stream.ReadBuffer(counts.Histogram.data(), sizeof counts.Histogram);
}

void WriteCounts(TStream& stream, const TStatisticsCounts& counts) {
  // This order is the record's format and must match the reading side.
  for (std::int32_t value :
       {counts.Processed, counts.Calculated, counts.Inside, counts.MinIterFound, counts.MaxIterFound})
    WriteResumeInt32(stream, value);
  stream.WriteBuffer(counts.Histogram.data(), sizeof counts.Histogram);
}

}  // namespace

// ---- TLayerStatistics ----

void TLayerStatistics::Start(std::int32_t total, std::int32_t maxIter) {
  TLockGuard guard(*this);
  FTotal = total;
  FMaxIter = maxIter;
  FCounts = {};
  ComputeShift();
}

void TLayerStatistics::ComputeShift() {
  // With MaxIter 1000, last is 999 and the shift becomes 2, since 999 >> 2 = 249 is the first
  // value below 256; (998 >> 2) + 1 gives 250 bins.
  const auto last = static_cast<std::uint32_t>(FMaxIter) - 1;
  FIterShift = 0;
  while ((last >> FIterShift) >= kHistogramSize) ++FIterShift;
  // Outside pixels have 1 .. MaxIter - 1 iterations; the bin of MaxIter - 1 is the last one in use.
  FHistogramCount = FMaxIter < 2 ? 1 : static_cast<std::int32_t>((static_cast<std::uint32_t>(FMaxIter) - 2) >> FIterShift) + 1;
}

double TLayerStatistics::Progress() const {
  return FTotal <= 0 ? 0.0 : static_cast<double>(FCounts.Processed) / FTotal;
}

void TLayerStatistics::SaveResumeState(TStream& stream) const {
  WriteResumeInt32(stream, kLayerRecordVersion);
  WriteResumeInt32(stream, FTotal);
  WriteResumeInt32(stream, FMaxIter);
  WriteCounts(stream, FCounts);
}

void TLayerStatistics::LoadResumeState(TStream& stream) {
  const std::int32_t version = ReadResumeInt32(stream);
  if (version != 0 && version != kLayerRecordVersion) throw EResumeStateError();
  const std::int32_t total = ReadResumeInt32(stream);
  const std::int32_t maxIter = ReadResumeInt32(stream);
  // Everything is read into locals first, so a record that fails halfway leaves the statistics as
  // they were.
  TStatisticsCounts counts;
  counts.Processed = ReadResumeInt32(stream);
  ReadCounts(stream, counts, version == kLayerRecordVersion);

  TLockGuard guard(*this);
  FTotal = total;
  FMaxIter = maxIter;
  FCounts = counts;
  ComputeShift();
}

// ---- TComputeStatistics ----

TComputeStatistics::TComputeStatistics(TLayerStatistics& statistics, TTickSource tickSource)
    : FStatistics(statistics), FTickSource(tickSource), FUpdateTime(tickSource()) {}

void TComputeStatistics::ReportPixel(std::int32_t iterations) {
  if (FStatistics.FAntiAliasing) return;
  ++FCounts.Processed;
  ++FCounts.Calculated;
  if (iterations < FStatistics.FMaxIter) {
    FCounts.MaxIterFound = std::max(FCounts.MaxIterFound, iterations);
    // Zero stands for none found yet, so it has to be tested apart from the comparison.
    if (FCounts.MinIterFound == 0 || iterations < FCounts.MinIterFound) FCounts.MinIterFound = iterations;
    // With a shift of 2, 5 iterations go to bin 4 >> 2 = 1. Counts of 0 or less go to bin 0, as
    // subtracting 1 from an unsigned 0 would give a huge bin.
    const std::uint32_t bin =
        iterations <= 0 ? 0 : (static_cast<std::uint32_t>(iterations) - 1) >> FStatistics.FIterShift;
    // The layer's limit may have been replaced by a loaded record while this strip ran.
    const auto index = static_cast<std::int32_t>(std::min<std::uint32_t>(bin, kHistogramSize - 1));
    ++FCounts.Histogram[index];
    RecordUnkept(index);
  } else {
    ++FCounts.Inside;
    RecordUnkept(kInsidePixel);
  }
  CheckUpdate();
}

void TComputeStatistics::ReportSolidPixel() {
  if (FStatistics.FAntiAliasing) return;
  ++FCounts.Processed;
  RecordUnkept(kSolidPixel);
  CheckUpdate();
}

// Guessed pixels are not recorded as unkept, so Withdraw leaves them counted, and they wait for a
// later flush.
void TComputeStatistics::ReportGuessedPixel() {
  if (FStatistics.FAntiAliasing) return;
  ++FCounts.Processed;
}

void TComputeStatistics::ReportAntiAliasedPixel() {
  ++FCounts.Processed;
  RecordUnkept(kAntiAliasedPixel);
  CheckUpdate();
}

void TComputeStatistics::RecordUnkept(std::int32_t pixel) {
  // Callers must Keep before a fifth pixel is recorded: further entries are dropped, and Withdraw
  // could not take them back.
  if (FUnkeptCount < kMaxUnkept) FUnkept[FUnkeptCount++] = pixel;
}

void TComputeStatistics::Withdraw() {
  for (std::size_t i = 0; i < FUnkeptCount; ++i) {
    const std::int32_t pixel = FUnkept[i];
    --FCounts.Processed;
    // These two kinds raised only Processed, so nothing else is undone for them.
    if (pixel == kSolidPixel || pixel == kAntiAliasedPixel) continue;
    --FCounts.Calculated;
    if (pixel == kInsidePixel)
      --FCounts.Inside;
    else
      --FCounts.Histogram[pixel];
  }
  // Nothing is flushed here. If the pixels had already been passed on, the next Update lowers the
  // layer's counts.
  FUnkeptCount = 0;
}

void TComputeStatistics::Discard() {
  TStatisticsCounts counts;
  counts.MinIterFound = FCounts.MinIterFound;
  counts.MaxIterFound = FCounts.MaxIterFound;
  // FOld is left alone on purpose: if 500 pixels were passed on, Update now sees 0 - 500 and takes
  // them out of the layer.
  FCounts = counts;
  FUnkeptCount = 0;
  Update();
}

void TComputeStatistics::CheckUpdate() {
  const std::uint32_t now = FTickSource();
  // After a flush at tick 1000, tick 1100 still waits and 1101 flushes.
  if (now < FUpdateTime || now - FUpdateTime > kStatisticsFlushInterval) Update();
}

void TComputeStatistics::Update() {
  {
    TLockGuard guard(FStatistics);
    TStatisticsCounts& layer = FStatistics.FCounts;
    const std::int64_t total = FStatistics.FTotal;
    for (std::int32_t TStatisticsCounts::*count :
         {&TStatisticsCounts::Processed, &TStatisticsCounts::Calculated, &TStatisticsCounts::Inside}) {
      layer.*count = AddCount(layer.*count, std::int64_t{FCounts.*count} - FOld.*count, total);
      FOld.*count = FCounts.*count;
    }
    // The found counts are merged as minimum and maximum, not as differences, so flushing them
    // again changes nothing and they cannot be taken back.
    if (FCounts.MinIterFound != 0 && (FCounts.MinIterFound < layer.MinIterFound || layer.MinIterFound == 0))
      layer.MinIterFound = FCounts.MinIterFound;
    layer.MaxIterFound = std::max(layer.MaxIterFound, FCounts.MaxIterFound);
    for (std::int32_t i = 0; i < FStatistics.FHistogramCount; ++i) {
      layer.Histogram[i] = AddWrapping(layer.Histogram[i], FCounts.Histogram[i], FOld.Histogram[i]);
      FOld.Histogram[i] = FCounts.Histogram[i];
    }
  }
  // Read after the lock is released, so time spent waiting for it does not shorten the next
  // interval.
  FUpdateTime = FTickSource();
}

void TComputeStatistics::SaveResumeState(TStream& stream) const {
  WriteResumeInt32(stream, kStripRecordVersion);
  WriteCounts(stream, FCounts);
}

bool TComputeStatistics::ReportResumeState(TStream& stream) {
  const std::int32_t version = ReadResumeInt32(stream);
  // Both versions are read with the same layout, found counts included.
  if (version != 0 && version != 1) throw EResumeStateError();
  TStatisticsCounts counts;
  counts.Processed = ReadResumeInt32(stream);
  if (counts.Processed < FCounts.Processed) return false;
  ReadCounts(stream, counts, true);
  FCounts = counts;
  // FOld still holds what was passed on, so the layer gains only the rest: after 300 passed on, a
  // record of 450 adds 150.
  Update();
  return true;
}

void TComputeStatistics::LoadResumeState(TStream& stream) {
  const std::int32_t processed = FCounts.Processed;
  // With Processed at 0, a record that is behind the strip's own count is accepted too. If reading
  // throws, the scope exit puts the old count back; Release cancels that after success.
  FCounts.Processed = 0;
  TScopeExit restore([&] { FCounts.Processed = processed; });
  ReportResumeState(stream);
  restore.Release();
}

}  // namespace zt
