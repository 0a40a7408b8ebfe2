#pragma once
// Fuzz target over the readers of render job files: the input is split into a header file and two block files
// (a 16-bit little-endian length before each of the first two parts), written to a folder of the process's own,
// and then read as a job left on disk: the header, the resume scan, each block's interrupted state and finished
// image, and the frame drop that rewrites a block file. Bad files end in a clear error or read as "nothing
// stored"; a header read back is written out again unchanged.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzRenderJobFiles(const std::uint8_t* data, std::size_t size);

}  // namespace zt
