#pragma once
// Fuzz target over the readers of strip and statistics resume records: the first byte chooses the reader, the
// rest is the record. A record is either rejected with EResumeStateError or a stream error, or read and written
// back unchanged.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzResumeRecords(const std::uint8_t* data, std::size_t size);

}  // namespace zt
