#pragma once
// The fuzz target over the back end: the bytes are the body of a formula entry; what parses and checks is linked
// in double, extended and arbitrary precision and its per-pixel routine assembled. Compile errors, code the
// generator cannot translate yet, entry errors and running out of memory are the expected outcomes; anything else
// escaping, a crash or a leak is a fault.
//
// With Run set, each linked routine also runs one pixel, so that faults of the generated code count too; the
// run-time errors of the language (stack overflow, out of memory, run-time messages) are expected outcomes there.
// A pixel that runs longer than a quarter of a second is ended as the engine ends a calculation (its loops see
// Terminated). The libFuzzer build runs the code; the tests replay the committed corpus without running it.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzCompilerLink(const std::uint8_t* data, std::size_t size, bool run = false);

}  // namespace zt
