// libFuzzer entry point of the parameter-text fuzz target (built with -DZT_FUZZ=ON and clang).

#include "formula/fuzz/ParTextFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zt::FuzzParText(data, size);
}
