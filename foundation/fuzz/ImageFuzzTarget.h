#pragma once
// The fuzz target over the image readers: hands the bytes to the PNG reader and to the JPEG reader and reads
// every line of whichever accepts them. Only the readers' own errors may come out. The libFuzzer build calls it
// for generated inputs; the tests replay the committed corpus through it.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzImageReaders(const std::uint8_t* data, std::size_t size);

}  // namespace zt
