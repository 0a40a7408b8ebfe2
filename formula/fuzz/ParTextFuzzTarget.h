#pragma once
// The fuzz target over parameter text: reads the bytes as an entry body setting by setting with every typed
// read and into animated values, writes each quoted value back and checks that it reads back identical, and
// runs the quick summary scan and the title rewrite over the same bytes. The libFuzzer build calls it for
// generated inputs; the tests replay the committed corpus through it.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzParText(const std::uint8_t* data, std::size_t size);

}  // namespace zt
