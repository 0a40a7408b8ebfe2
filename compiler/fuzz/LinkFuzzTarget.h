#pragma once
// The fuzz target over the back end: the bytes are the body of a formula entry; what parses and checks is linked
// in double, extended and arbitrary precision and its per-pixel routine assembled, but never run (random code may
// loop for ever). Compile errors, code the generator cannot translate yet, entry errors and running out of memory
// are the expected outcomes; anything else escaping, a crash or a leak is a fault. The libFuzzer build calls it for
// generated inputs; the tests replay the committed corpus through it.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzCompilerLink(const std::uint8_t* data, std::size_t size);

}  // namespace zt
