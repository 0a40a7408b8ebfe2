#pragma once
// Multi-byte fields of the export formats: little-endian in BMP, Targa, TIFF and AVI, big-endian in Photoshop
// files; and the zero bytes that reserve room for fields written later.

#include <cstdint>
#include <vector>

#include "foundation/streams/Stream.h"

namespace zt {

inline void WriteLE16(TStream& stream, std::uint32_t value) {
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
  stream.WriteBuffer(bytes, sizeof bytes);
}

inline void WriteLE32(TStream& stream, std::uint32_t value) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  stream.WriteBuffer(bytes, sizeof bytes);
}

inline void WriteBE16(TStream& stream, std::uint32_t value) {
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  stream.WriteBuffer(bytes, sizeof bytes);
}

inline void WriteBE32(TStream& stream, std::uint32_t value) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                 static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  stream.WriteBuffer(bytes, sizeof bytes);
}

inline void WriteZeros(TStream& stream, std::int64_t count) {
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(count));
  stream.WriteBuffer(zeros.data(), count);
}

}  // namespace zt
