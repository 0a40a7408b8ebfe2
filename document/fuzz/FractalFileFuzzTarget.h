#pragma once
// Fuzz target over the opening of fractal files: the input is the file. Whatever it holds, opening ends normally
// or with the file's, the parameter text's or the compiler's errors, and leaves the document whole with its
// bracket closed. A file that opens is saved again once its calculation stopped, and that file opens in a new
// document with the same images.
//
// Formula files named in the text are read from the formula corpus; embedded entries are never installed. The
// fuzzed document's size is held to kMaxFuzzSide pixels a side, so that crafted sizes cost no memory (a larger
// file is refused for its size). The settings and the compiler must be set up before the first input (the fuzz
// program's start and the tests' main do it).

#include <cstddef>
#include <cstdint>

namespace zt {

inline constexpr std::int32_t kMaxFuzzSide = 64;

int FuzzFractalFiles(const std::uint8_t* data, std::size_t size);

}  // namespace zt
