/*
 * Feeds one input to one of three resume record readers and checks what the reader accepted. The
 * first byte picks the reader by its remainder modulo 3 and, for strip and compute records, also
 * shapes the state the record is read against. The other bytes go into a memory stream that the
 * chosen check loads from and then compares through a save. The two expected error types end the
 * run quietly, while another exception type would leave the function.
 */
#include "engine/fuzz/ResumeRecordFuzzTarget.h"

#include <cstring>

#include "engine/calculation/ComputeResumeState.h"
#include "engine/calculation/LayerStatistics.h"
#include "engine/calculation/ResumeState.h"
#include "foundation/streams/Stream.h"
#include "foundation/fuzz/FuzzCheck.h"

namespace zt {
namespace {

// Writing leaves the position behind the last byte, so the stream is rewound for the reader.
void Fill(TMemoryStream& stream, const std::uint8_t* data, std::size_t size) {
  stream.WriteBuffer(data, static_cast<std::int64_t>(size));
  stream.SetPosition(0);
}

std::vector<std::uint8_t> Saved(const auto& save) {
  TMemoryStream stream;
  save(stream);
  return stream.Bytes();
}

// The first save is the reference, not the record: loading it into fresh statistics and saving
// again must give the same bytes.
void FuzzLayerRecord(TMemoryStream& record) {
  TLayerStatistics statistics;
  statistics.LoadResumeState(record);
  FuzzCheck(statistics.HistogramCount() >= 1 && statistics.HistogramCount() <= kHistogramSize);
  const auto bytes = Saved([&](TStream& s) { statistics.SaveResumeState(s); });
  TMemoryStream again;
  Fill(again, bytes.data(), bytes.size());
  TLayerStatistics copy;
  copy.LoadResumeState(again);
  FuzzCheck(Saved([&](TStream& s) { copy.SaveResumeState(s); }) == bytes);
}

void FuzzStripRecord(TMemoryStream& record, std::uint8_t selector) {
  TLayerStatistics layer;
  // Selector 4 calls Start(4000, 29) and reports -1, 12 and 25, so the strip has counted something
  // before the record is loaded.
  layer.Start(selector * 1000, selector * 7 + 1);
  TComputeStatistics strip(layer);
  for (std::int32_t i = -1; i <= selector * 7 + 1; i += 13) strip.ReportPixel(i);
  strip.LoadResumeState(record);
  // A second flush of the loaded counts changes nothing.
  strip.Update();
  FuzzCheck(layer.Processed() <= layer.Total());
  TMemoryStream saved;
  strip.SaveResumeState(saved);
  saved.SetPosition(0);
  TComputeStatistics copy(layer);
  FuzzCheck(copy.ReportResumeState(saved));
}

void FuzzComputeRecord(TMemoryStream& record, std::uint8_t selector) {
  const std::int32_t numPasses = selector % 5;
  const TComputeResumeState state = LoadComputeResumeState(record, numPasses);
  const auto bytes = Saved([&](TStream& s) { SaveComputeResumeState(s, state); });
  // Only the first 33 bytes of the record are compared; bytes after them play no part.
  FuzzCheck(bytes.size() == 33 && std::memcmp(bytes.data(), record.Memory(), bytes.size()) == 0);
  CheckComputeResumeState(state, {0, 0, 64, 48});
  FuzzCheck(state.Area.Left >= 0 && state.Area.Right <= 64 && state.Area.Top >= 0 && state.Area.Bottom <= 48);
}

}  // namespace

int FuzzResumeRecords(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  TMemoryStream record;
  Fill(record, data + 1, size - 1);
  try {
    switch (selector % 3) {
      case 0: FuzzLayerRecord(record); break;
      case 1: FuzzStripRecord(record, selector); break;
      default: FuzzComputeRecord(record, selector); break;
    }
  } catch (const EResumeStateError&) {
  } catch (const EStreamError&) {
  }
  return 0;
}

}  // namespace zt
