#pragma once
// Building setup bundles byte by byte, with a valid checksum, for the tests of the reader's checks and the fuzz
// target's corpus.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace zt::test {

using TBytes = std::vector<std::uint8_t>;

TBytes Concat(std::initializer_list<TBytes> parts);
// A 76-byte entry header.
TBytes Entry(const std::string& name, std::int32_t contentSize, std::int32_t uncompressedSize);
TBytes Terminator();
// A file entry with its zlib content, and a folder entry around a nested listing (which ends with its terminator).
TBytes FileEntry(const std::string& name, const std::string& content);
TBytes Folder(const std::string& name, const TBytes& listing);
TBytes Compressed(const std::string& content);
// The entry with another name length byte.
TBytes WithNameLength(TBytes entry, std::uint8_t length);

// A whole bundle (version 6.0.2) of the top-level listing parts, the checked length covering them all.
TBytes Bundle(std::initializer_list<TBytes> listing, double date = 45429.5);
// The bundle with its checked length moved by Delta and the checksum made anew over what it covers.
TBytes WithCheckedLength(TBytes bundle, std::int32_t delta);
// A bundle whose checked length is -1 with the checksum of no data (1).
TBytes NegativeCheckedLength();
// Makes the checksum match the checked length again (as far as the bytes reach).
void FixChecksum(TBytes& bundle);

}  // namespace zt::test
