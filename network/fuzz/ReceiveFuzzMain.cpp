// libFuzzer entry point of the network message fuzz target (built with -DZT_FUZZ=ON and clang).

#include "network/fuzz/ReceiveFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zt::FuzzReceiveMessages(data, size);
}
