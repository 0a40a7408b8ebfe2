#pragma once
// The fuzz target over the "mapping" section reader: the bytes are a "mapping", "location" or "transform" text,
// read into a mapping of a 64 x 48 image whose transformations come from the corpus files held in memory. What
// reads is written, read into a second mapping and written again, which must give the same text; then every pixel
// entry point runs for the corners in each precision, and the location goes to its corners and back with one
// corner moved.
// Invalid parameter text, abandoned loads, compile and entry errors, a full transformation list and running out of
// memory are the expected outcomes; anything else escaping, a crash, a leak or a different second text is a fault.
// The libFuzzer build calls it for generated inputs; the tests replay the committed corpus through it.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzMapping(const std::uint8_t* data, std::size_t size);

}  // namespace zt
