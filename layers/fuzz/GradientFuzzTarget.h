#pragma once
// The fuzz target over the gradient's readers: the bytes as a MAP palette file, and as parameter text read into a
// gradient (the first byte chooses the load options). A text that reads is written back, and that text must read
// back to itself. The libFuzzer build calls it for generated inputs; the tests replay the committed corpus.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzGradient(const std::uint8_t* data, std::size_t size);

}  // namespace zt
