// libFuzzer entry points of the Fractint import fuzz target (built with -DZT_FUZZ=ON and clang): the settings and
// the compiler are set up once, as the program's start-up does.

#include <cstdlib>

#include "document/fuzz/FractintImportFuzzTarget.h"
#include "layers/tests/support/TestEnvironment.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!zt::testing::PrepareLayerTestEnvironment()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zt::FuzzFractintImport(data, size);
}
