#pragma once
// The two standard checksums: CRC-32 (reflected polynomial $EDB88320, the one of zlib, PNG and ZIP) for cache
// keys, image chunks and network data, and Adler-32 for the setup bundle. Both continue from a previous value,
// so data can be checksummed in pieces. Safe on any thread.

#include <cstdint>

namespace zt {

// Continues the CRC-32 crc over count bytes at data; start with 0. Data nil gives 0, count <= 0 gives crc.
std::uint32_t UpdateCRC32(std::uint32_t crc, const void* data, std::int64_t count);

// Continues the Adler-32 value adler over count bytes at data; start with 1. Data nil gives 1 (the starting
// value), count <= 0 gives adler.
std::uint32_t UpdateAdler32(std::uint32_t adler, const void* data, std::int64_t count);

}  // namespace zt
