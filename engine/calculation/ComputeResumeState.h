#pragma once
// The resume record of one strip: its area, status, pass and the position at which its pass stopped. Records
// come from fractal files and from the network, and pixel access is unchecked, so a record is checked twice:
// when it is read (the status, the pass and a well-formed area) and when the strip is bound to an image (the
// area inside the image and the resume position inside the area).

#include <cstdint>

#include "foundation/images/BackingBitmap.h"

namespace zt {

class TStream;

// A strip not started, bound to a thread, stopped with a resume position, or done.
enum class TComputeStatus : std::uint8_t { csEmpty, csComputing, csInterrupted, csFinished };

struct TComputeResumeState {
  TRect Area;
  TComputeStatus Status = TComputeStatus::csEmpty;
  std::int32_t LastPass = -1;
  TPoint LastPixel;
};

// Little-endian, 33 bytes, version 0.
void SaveComputeResumeState(TStream& stream, const TComputeResumeState& state);
// Raises EResumeStateError for another version, an unknown status, a pass outside -1 .. NumPasses or an area
// whose right or bottom edge lies before its left or top edge.
TComputeResumeState LoadComputeResumeState(TStream& stream, std::int32_t numPasses);
// Raises EResumeStateError unless the area lies inside Bounds and, for an interrupted strip, the resume
// position inside the area.
void CheckComputeResumeState(const TComputeResumeState& state, const TRect& bounds);

}  // namespace zt
