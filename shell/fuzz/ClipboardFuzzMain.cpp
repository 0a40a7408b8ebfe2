// libFuzzer entry point of the clipboard classification fuzz target (built with -DZT_FUZZ=ON and clang).

#include "shell/fuzz/ClipboardFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zt::FuzzClipboardText(data, size);
}
