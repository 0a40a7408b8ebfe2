#pragma once
// Internal to the PNG reader and writer: the fixed parts of the file format.

#include <array>
#include <cstdint>
#include <cstring>

namespace zt::png {

inline constexpr std::array<std::uint8_t, 8> kSignature = {137, 80, 78, 71, 13, 10, 26, 10};
// Chunk lengths are limited to 2^31 - 1 by the format.
inline constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;
inline constexpr std::uint32_t kHeaderLength = 13;
inline constexpr std::uint8_t kBitDepth = 8;
inline constexpr std::uint8_t kColorTypeRGB = 2;
inline constexpr std::uint8_t kColorTypeRGBA = 6;
// The gAMA value of 1.0, and how the program's display gamma relates to it.
inline constexpr double kGammaUnit = 100000.0;
inline constexpr double kDisplayGamma = 2.2;

enum TFilter : std::uint8_t { ftNone = 0, ftSub = 1, ftUp = 2, ftAverage = 3, ftPaeth = 4 };

inline std::uint32_t GetBigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

inline void PutBigEndian32(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value >> 24);
  p[1] = static_cast<std::uint8_t>(value >> 16);
  p[2] = static_cast<std::uint8_t>(value >> 8);
  p[3] = static_cast<std::uint8_t>(value);
}

inline bool IsType(const std::array<char, 4>& type, const char (&name)[5]) {
  return std::memcmp(type.data(), name, 4) == 0;
}

}  // namespace zt::png
