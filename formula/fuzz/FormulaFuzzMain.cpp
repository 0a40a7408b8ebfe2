// libFuzzer entry point of the formula-language fuzz target (built with -DZT_FUZZ=ON and clang).

#include "formula/fuzz/FormulaFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zt::FuzzFormulaEntry(data, size);
}
