// libFuzzer entry point of the popup help file fuzz target (built with -DZT_FUZZ=ON and clang).

#include "shell/fuzz/PopupHelpFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zt::FuzzPopupHelpFile(data, size);
}
