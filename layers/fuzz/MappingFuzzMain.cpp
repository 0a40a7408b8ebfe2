// libFuzzer entry point of the mapping fuzz target (built with -DZT_FUZZ=ON and clang).

#include "layers/fuzz/MappingFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zt::FuzzMapping(data, size);
}
