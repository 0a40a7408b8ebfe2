#pragma once
// The fuzz target over the popup help reader: any bytes are read or refused with the reader's own errors, and a
// table that was read is written and read back unchanged. The libFuzzer build calls it for generated inputs; the
// tests replay the committed corpus.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzPopupHelpFile(const std::uint8_t* data, std::size_t size);

}  // namespace zt
