// libFuzzer entry point of the setup data fuzz target (built with -DZT_FUZZ=ON and clang).

#include "installer/fuzz/SetupFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zt::FuzzSetupData(data, size);
}
