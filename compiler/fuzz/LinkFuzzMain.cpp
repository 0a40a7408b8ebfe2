// libFuzzer entry point of the back-end link fuzz target (built with -DZT_FUZZ=ON and clang): links and runs.

#include "compiler/StorageAllocator.h"
#include "compiler/fuzz/LinkFuzzTarget.h"

namespace {

// Storage far below the machine's memory and libFuzzer's memory limit, so that a huge array is the storage error
// of the language, not an out-of-memory report of the fuzzer.
constexpr std::int64_t kFuzzStorageLimit = std::int64_t{256} << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zt::SetStorageLimit(kFuzzStorageLimit);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zt::FuzzCompilerLink(data, size, true);
}
