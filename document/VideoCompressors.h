#pragma once
// The video compressors a movie can be written with: the movie writer's own list, "(Uncompressed)" (code 0) first.
// A compressor may bring a routine that shows its own configuration; Motion JPEG has none (its quality is the
// export settings' Quality).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/streams/BinaryData.h"

namespace zt {

struct TVideoCompressor {
  // Four-character code as the export settings store it; 0 for uncompressed frames.
  std::uint32_t Code = 0;
  std::string Description;
  // Shows the compressor's configuration starting from State (empty: the compressor's defaults) and leaves the new
  // state there; false when the user cancelled (State is then undefined). Empty: nothing to configure.
  std::function<bool(TBinaryData& state)> Configure;
};

using TVideoCompressorList = std::vector<TVideoCompressor>;

// "(Uncompressed)", then the compressors TExportAVIMovie can write.
const TVideoCompressorList& VideoCompressors();
// The entry of Code in List, or nullptr when the list lacks it.
const TVideoCompressor* FindVideoCompressor(const TVideoCompressorList& list, std::uint32_t code);

}  // namespace zt
