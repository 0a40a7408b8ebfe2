#pragma once
// The fuzz target over the entry scanner and the entry stream: treats the bytes as an entry file, loads every
// body (decompressing it) and reads each through a TEntryStream. The libFuzzer build calls it for generated
// inputs; the tests replay the committed corpus through it.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzEntryFile(const std::uint8_t* data, std::size_t size);

}  // namespace zt
