// libFuzzer entry point of the entry-file fuzz target (built with -DZT_FUZZ=ON and clang).

#include "formula/fuzz/EntryFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zt::FuzzEntryFile(data, size);
}
