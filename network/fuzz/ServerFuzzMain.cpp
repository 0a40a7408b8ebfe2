// libFuzzer entry point of the server connection fuzz target (built with -DZT_FUZZ=ON and clang). The compiler
// is set up once, as the server's start-up does.

#include "compiler/Compiler.h"
#include "network/fuzz/ServerFuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zt::InitializeCompiler();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zt::FuzzServerConnection(data, size);
}
