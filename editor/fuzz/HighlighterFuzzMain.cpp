// libFuzzer entry point of the syntax-colouring fuzz target (built with -DZT_FUZZ=ON and clang).

#include "editor/fuzz/HighlighterFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zt::FuzzHighlighter(data, size);
}
