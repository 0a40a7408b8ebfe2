#pragma once
// The fuzz target over the setup data readers: bytes that begin like a bundle get their checksum fixed up first,
// so that mutations reach the listing walk and the inflation of every file; bytes that begin like uninstall data
// go to that reader. Only the readers' own errors may come out. The libFuzzer build calls it for generated
// inputs; the tests replay the committed corpus through it.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzSetupData(const std::uint8_t* data, std::size_t size);

}  // namespace zt
