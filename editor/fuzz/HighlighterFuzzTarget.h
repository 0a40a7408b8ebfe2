#pragma once
// The fuzz target over the syntax-colouring scanner: the bytes, read as UTF-16 code units, are split into lines;
// every line is scanned from each start range in both file types, and the lines once more in order with the range
// carried over. Every scan must end, its tokens must tile the line and the end range must be one of the four.
// The libFuzzer build calls it for generated inputs; the tests replay the committed corpus through it.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzHighlighter(const std::uint8_t* data, std::size_t size);

}  // namespace zt
