// libFuzzer entry point of the image reader fuzz target (built with -DZT_FUZZ=ON and clang).

#include "foundation/fuzz/ImageFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zt::FuzzImageReaders(data, size);
}
