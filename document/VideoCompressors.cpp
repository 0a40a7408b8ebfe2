/*
 * Keeps one fixed table of movie compressors, built on the first call, and finds entries in any
 * list by code; the pointer returned points into the caller's list.
 */
#include "document/VideoCompressors.h"

#include <algorithm>

#include "document/AVIMovie.h"

namespace zt {

const TVideoCompressorList& VideoCompressors() {
  static const TVideoCompressorList list = {
      {0, "(Uncompressed)", {}},
      {kMotionJPEGCompressor, "Motion JPEG", {}},
  };
  return list;
}

const TVideoCompressor* FindVideoCompressor(const TVideoCompressorList& list, std::uint32_t code) {
  const auto found = std::find_if(list.begin(), list.end(), [&](const TVideoCompressor& c) { return c.Code == code; });
  return found != list.end() ? &*found : nullptr;
}

}  // namespace zt
