#pragma once
// The fuzz target over the ZIP reader: the bytes are read as an archive and every entry is decompressed into
// memory. Malformed archives must end in one of the reader's errors; an entry that decompresses must give exactly
// its declared size, and its name must split into a folder and a plain file name. The libFuzzer build calls it
// for generated inputs; the tests replay the committed corpus through it.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzZipReader(const std::uint8_t* data, std::size_t size);

}  // namespace zt
