#pragma once
// The fuzz target over the tokenizer, the parser and the settings parser: treats the bytes as the body of a
// formula entry and parses it through the test front end of a formula kind. Compile errors are the expected
// outcome of most inputs; anything else escaping, a crash or a leak is a fault. The libFuzzer build calls it for
// generated inputs; the tests replay the committed corpus through it.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzFormulaEntry(const std::uint8_t* data, std::size_t size);

}  // namespace zt
