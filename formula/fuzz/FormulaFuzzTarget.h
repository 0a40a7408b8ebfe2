#pragma once
// The fuzz target over the whole front end (tokenizer, parser, settings parser and checker): treats the bytes as
// the body of an entry and runs the front end over it three times, as a formula, as a coloring (with the oldz
// rewrite) and as a class entry. Compile errors are the expected
// outcome of most inputs; anything else escaping, a crash or a leak is a fault. The libFuzzer build calls it for
// generated inputs; the tests replay the committed corpus through it.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzFormulaEntry(const std::uint8_t* data, std::size_t size);

}  // namespace zt
