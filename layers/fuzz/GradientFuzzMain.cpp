// libFuzzer entry point of the gradient fuzz target (built with -DZT_FUZZ=ON and clang).

#include "layers/fuzz/GradientFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zt::FuzzGradient(data, size);
}
