/*
 * Applies a strip result from a server to the client's strip in two phases. Statistics, resume
 * record and pixel rows are first read into locals and checked, in the order the stream holds
 * them. The strip is touched only afterwards, so bad or truncated data leaves it as it was.
 */
#include "network/StripResult.h"

#include <vector>

#include "engine/calculation/Compute.h"
#include "engine/calculation/ComputeResumeState.h"
#include "engine/LayerImage.h"
#include "engine/calculation/LayerStatistics.h"
#include "engine/calculation/ResumeState.h"
#include "foundation/streams/Stream.h"
#include "foundation/streams/ZlibStream.h"

namespace zt {

namespace {

bool Acceptable(const TComputeResumeState& state, const TRect& area) {
  const bool sameArea = state.Area.Left == area.Left && state.Area.Top == area.Top &&
                        state.Area.Right == area.Right && state.Area.Bottom == area.Bottom;
  if (!sameArea || state.Status == TComputeStatus::csComputing) return false;
  try {
    // A position that fails this check makes the result refused, while the same exception from
    // LoadComputeResumeState reaches the caller.
    CheckComputeResumeState(state, area);
  } catch (const EResumeStateError&) {
    return false;
  }
  return true;
}

}  // namespace

TStripResult LoadStripResult(TCompute& strip, const std::uint8_t* data, std::size_t size) {
  if (strip.Status() == TComputeStatus::csFinished) return TStripResult::srIgnored;
  TMemoryStream source;
  source.WriteBuffer(data, static_cast<std::int64_t>(size));
  source.SetPosition(0);
  TDecompressionStream stream(source);

  // Read into scratch objects first: the statistics come before the record that says whether they fit.
  TLayerStatistics scratchTotals;
  TComputeStatistics statistics(scratchTotals);
  statistics.LoadResumeState(stream);
  const TComputeResumeState state = LoadComputeResumeState(stream, strip.NumPasses());
  const TRect& area = strip.Area();
  if (!Acceptable(state, area)) return TStripResult::srRefused;
  TLayerImage& image = strip.Image();
  const bool antiAliased = strip.AntiAliasing().Enabled();
  const std::int64_t pixelSize = antiAliased ? std::int64_t{sizeof(TFloatColor)} : image.PixelSize();
  // The size comes from the strip's own area, not from the data: 640 x 10 pixels of 4 bytes take
  // 25600. The 64-bit first factor keeps the product from overflowing 32 bits.
  std::vector<std::uint8_t> rows(
      static_cast<std::size_t>(std::int64_t{area.Right - area.Left} * (area.Bottom - area.Top) * pixelSize));
  stream.ReadBuffer(rows.data(), static_cast<std::int64_t>(rows.size()));

  TMemoryStream record;
  statistics.SaveResumeState(record);
  record.SetPosition(0);
  // The last gate: when the strip's statistics turn the record down, status, position and pixels
  // stay untouched.
  if (!strip.Statistics().ReportResumeState(record)) return TStripResult::srIgnored;
  strip.SetStatus(state.Status);
  strip.SetLastPass(state.LastPass);
  strip.SetLastPixel(state.LastPixel);
  TMemoryStream pixels;
  pixels.WriteBuffer(rows.data(), static_cast<std::int64_t>(rows.size()));
  pixels.SetPosition(0);
  // Must choose as pixelSize did above, since the two buffers may differ in bytes per pixel.
  if (antiAliased)
    image.LoadPostProcessingBufferFromStream(pixels, area);
  else
    image.LoadImageBufferFromStream(pixels, area);
  strip.UpdateRect().Invalidate(area);
  return TStripResult::srLoaded;
}

}  // namespace zt
