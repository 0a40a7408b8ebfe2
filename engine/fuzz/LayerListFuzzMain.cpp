// libFuzzer entry point of the layer list fuzz target (built with -DZT_FUZZ=ON and clang).

#include "engine/fuzz/LayerListFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zt::FuzzLayerLists(data, size);
}
