#pragma once
// The fuzz target over the layer objects' sections of parameter text: the bytes are one section, read by a fractal
// formula (the test formula kind), an inside and an outside coloring and a transformation, each written back
// afterwards. Every file name the text gives is taken to one of the corpus files held in memory (or an empty one),
// so no input reaches the disk. Invalid parameter text, abandoned loads, compile and entry errors and running out
// of memory are the expected outcomes; anything else escaping, a crash or a leak is a fault. The libFuzzer build
// calls it for generated inputs; the tests replay the committed corpus through it.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzLayerSections(const std::uint8_t* data, std::size_t size);

}  // namespace zt
