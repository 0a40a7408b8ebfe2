// libFuzzer entry point of the render job backup fuzz target (built with -DZT_FUZZ=ON and clang).

#include "document/fuzz/RenderBackupFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zt::FuzzRenderBackups(data, size);
}
