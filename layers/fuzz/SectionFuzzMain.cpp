// libFuzzer entry point of the layer section fuzz target (built with -DZT_FUZZ=ON and clang).

#include "layers/fuzz/SectionFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zt::FuzzLayerSections(data, size);
}
