#pragma once
// Loads what a calculation server reports of a strip into the client's strip: one zlib stream with the strip's
// statistics, its resume record (status, pass, resume position) and the image rows (or anti-aliasing output)
// of its area. The caller holds the strip locked against the engine's workers.
//
// A server is a peer: everything is read and checked before anything is applied. The record must describe the
// strip's own area, a status a server can report (not started, stopped or finished) and, for a stopped strip,
// a resume position inside the area.

#include <cstddef>
#include <cstdint>

namespace zt {

class TCompute;

enum class TStripResult : std::uint8_t {
  srLoaded,
  // The strip is finished here already, or the data is older than what the strip has counted.
  srIgnored,
  // The record describes another area, a strip being computed or a position outside the area.
  srRefused,
};

// Raises EResumeStateError or a stream error for malformed or truncated data, before anything is applied.
TStripResult LoadStripResult(TCompute& strip, const std::uint8_t* data, std::size_t size);

}  // namespace zt
