#pragma once
// Compressed entry bodies. A compressed body keeps its leading comment lines readable and stores the rest as a
// CRC-32 followed by a zlib stream, written in lines of Base64 characters whose bit order within each group is
// reversed (low bits first): the first line starts with "::", the others with two blanks, 72 characters each,
// every line ended by CR LF. Bodies are the stored bytes (Windows-1252). Safe on any thread.

#include <cstdint>
#include <string>

namespace zt {

class TEntryCompressor {
 public:
  static constexpr std::size_t kGroupsPerLine = 18;

  // Replaces the body by its compressed form.
  static void Compress(std::string& data);
};

class TEntryDecompressor {
 public:
  // A compressed body may not inflate to more than this: a crafted body cannot exhaust memory.
  static constexpr std::int64_t kMaxInflatedSize = 256LL << 20;

  // Replaces a compressed body by its plain form and returns true. A body that is not compressed, whose check
  // value does not match or whose zlib stream is damaged stays as stored (false).
  static bool Decompress(std::string& data);
};

}  // namespace zt
