#pragma once
// Fuzz target over the reader of the browser's preview cache: the input is the cache file of a 4 x 3 cache of four
// previews, opened as at start-up. Every lookup gives a bitmap within the cache's size or nothing, or raises the
// stream's read error for a record cut short; afterwards a preview saved into the cache reads back unchanged.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzPreviewCache(const std::uint8_t* data, std::size_t size);

}  // namespace zt
