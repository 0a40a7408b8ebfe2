#pragma once
// Fuzz target over the readers of render job files: the input is split into a header file, two block files, and
// block 0's post-processing and layer-block files and item 0's post-processing layer file (a 16-bit little-endian
// length before each of the first five parts; an empty one of the last three makes no file), written to a folder
// of the process's own, and then read as a job left on disk: the header, the resume scan with the item where the
// post-processing phase goes on, each block's interrupted state and finished image, the single layers' rows, and
// the frame drop that rewrites a block file. Bad files end in a clear error or read as "nothing stored"; a header
// read back is written out again unchanged.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzRenderJobFiles(const std::uint8_t* data, std::size_t size);

}  // namespace zt
