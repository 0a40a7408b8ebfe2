// libFuzzer entry point of the resume record fuzz target (built with -DZT_FUZZ=ON and clang).

#include "engine/fuzz/ResumeRecordFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zt::FuzzResumeRecords(data, size);
}
