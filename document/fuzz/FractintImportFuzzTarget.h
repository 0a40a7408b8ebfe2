#pragma once
// Fuzz target over the import of Fractint entries: the input is the settings part of an entry (an entry
// "Fuzzed { INPUT }"), read into a small document through the document's reader with the stand-ins of the three
// library files. The import either builds its one layer or refuses the entry with the reader's errors.

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzFractintImport(const std::uint8_t* data, std::size_t size);

}  // namespace zt
