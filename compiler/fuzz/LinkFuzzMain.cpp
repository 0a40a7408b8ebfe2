// libFuzzer entry point of the back-end link fuzz target (built with -DZT_FUZZ=ON and clang): links and runs.

#include "compiler/fuzz/LinkFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zt::FuzzCompilerLink(data, size, true);
}
