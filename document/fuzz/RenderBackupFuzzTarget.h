#pragma once
// Fuzz target over the reader of render job backups: the input is written as a backup file and restored as the
// queue restores one, into job files of a folder of the process's own that are then read as a job. A backup is
// either restored whole or refused with a clear error and leaves no job files behind.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzRenderBackups(const std::uint8_t* data, std::size_t size);

}  // namespace zt
