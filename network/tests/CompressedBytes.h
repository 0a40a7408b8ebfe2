/*
 * Packs bytes into a zlib stream and unpacks them again, both in memory.
 */
#pragma once
// The network tests' zlib streams as byte vectors, through the program's own compression streams.

#include <cstdint>
#include <vector>

#include "foundation/streams/Stream.h"
#include "foundation/streams/ZlibStream.h"

namespace zt::test {

inline std::vector<std::uint8_t> Compress(const void* data, std::size_t size) {
  // The inner block destroys the compressor before the bytes are taken, so that what it still
  // holds back has reached the stream.
  TMemoryStream stream;
  {
    TCompressionStream compressor(TCompressionLevel::clDefault, stream);
    compressor.WriteBuffer(data, static_cast<std::int64_t>(size));
  }
  return stream.Bytes();
}

inline std::vector<std::uint8_t> Decompress(const std::uint8_t* data, std::size_t size) {
  TMemoryStream source;
  source.WriteBuffer(data, static_cast<std::int64_t>(size));
  // Writing left the position at the end, so without this the decompressor would find nothing to
  // read.
  source.SetPosition(0);
  TDecompressionStream decompressor(source);
  std::vector<std::uint8_t> result;
  std::uint8_t buffer[4096];
  for (std::int64_t n; (n = decompressor.Read(buffer, sizeof buffer)) > 0;) result.insert(result.end(), buffer, buffer + n);
  return result;
}

inline std::vector<std::uint8_t> Decompress(const std::vector<std::uint8_t>& bytes) {
  return Decompress(bytes.data(), bytes.size());
}

}  // namespace zt::test
