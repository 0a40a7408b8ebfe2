#pragma once
// Fuzz target over the reading of layer, group and item sections into a document's root list: the first byte gives
// the number of sections (modulo 8), the rest is parameter text. Text that reads is written, read back into a new list and into
// the same one, and written again to the same text; whatever happens, the flat list stays the tree's.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzLayerLists(const std::uint8_t* data, std::size_t size);

}  // namespace zt
