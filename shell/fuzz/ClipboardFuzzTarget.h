#pragma once
// The fuzz target over the clipboard classification: any bytes get one of the formats, and the answer is the
// same when asked twice. The libFuzzer build calls it for generated inputs; the tests replay the committed corpus.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzClipboardText(const std::uint8_t* data, std::size_t size);

}  // namespace zt
