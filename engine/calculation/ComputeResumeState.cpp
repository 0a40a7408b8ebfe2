/*
 * Writes, reads and checks the resume record of a strip. Saving and loading go through the fields
 * in the same order, so the two must change together. Loading rejects what is wrong in the record
 * by itself; the fit to an image is checked separately, against bounds the caller supplies.
 */
#include "engine/calculation/ComputeResumeState.h"

#include "engine/calculation/ResumeState.h"

namespace zt {
namespace {

constexpr std::int32_t kComputeRecordVersion = 0;

}  // namespace

void SaveComputeResumeState(TStream& stream, const TComputeResumeState& state) {
  WriteResumeInt32(stream, kComputeRecordVersion);
  for (std::int32_t v : {state.Area.Left, state.Area.Top, state.Area.Right, state.Area.Bottom})
    WriteResumeInt32(stream, v);
  const auto status = static_cast<std::uint8_t>(state.Status);
  stream.WriteBuffer(&status, 1);
  WriteResumeInt32(stream, state.LastPass);
  WriteResumeInt32(stream, state.LastPixel.X);
  WriteResumeInt32(stream, state.LastPixel.Y);
}

TComputeResumeState LoadComputeResumeState(TStream& stream, std::int32_t numPasses) {
  if (ReadResumeInt32(stream) != kComputeRecordVersion) throw EResumeStateError();
  TComputeResumeState state;
  state.Area.Left = ReadResumeInt32(stream);
  state.Area.Top = ReadResumeInt32(stream);
  state.Area.Right = ReadResumeInt32(stream);
  state.Area.Bottom = ReadResumeInt32(stream);
  std::uint8_t status = 0;
  stream.ReadBuffer(&status, 1);
  state.LastPass = ReadResumeInt32(stream);
  state.LastPixel.X = ReadResumeInt32(stream);
  state.LastPixel.Y = ReadResumeInt32(stream);
  // Compared as a raw byte before the cast, so no value outside the enumeration reaches Status.
  if (status > static_cast<std::uint8_t>(TComputeStatus::csFinished)) throw EResumeStateError();
  state.Status = static_cast<TComputeStatus>(status);
  // -1 means that no pass has begun. A record with pass 4 is refused when the image has 3 passes.
  if (state.LastPass < -1 || state.LastPass > numPasses) throw EResumeStateError();
  if (state.Area.Right < state.Area.Left || state.Area.Bottom < state.Area.Top) throw EResumeStateError();
  return state;
}

void CheckComputeResumeState(const TComputeResumeState& state, const TRect& bounds) {
  const TRect& a = state.Area;
  if (a.Left < bounds.Left || a.Top < bounds.Top || a.Right > bounds.Right || a.Bottom > bounds.Bottom ||
      a.Right < a.Left || a.Bottom < a.Top)
    throw EResumeStateError();
  if (state.Status != TComputeStatus::csInterrupted) return;
  const TPoint& p = state.LastPixel;
  // Right and Bottom are exclusive: with Left 0 and Right 100, column 99 passes and 100 does not.
  // An empty area therefore can't hold a resume position.
  if (p.X < a.Left || p.X >= a.Right || p.Y < a.Top || p.Y >= a.Bottom) throw EResumeStateError();
}

}  // namespace zt
