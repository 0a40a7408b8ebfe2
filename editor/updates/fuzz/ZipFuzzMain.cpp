// libFuzzer entry point of the ZIP reader fuzz target (built with -DZT_FUZZ=ON and clang).

#include "editor/updates/fuzz/ZipFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zt::FuzzZipReader(data, size);
}
