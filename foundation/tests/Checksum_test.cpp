/*
 * Compares the CRC-32 and Adler-32 routines with known check values and with zlib. Both take the
 * running value and return the new one, so data can be fed in pieces. A fresh CRC starts from 0
 * and a fresh Adler from 1.
 */
#include "foundation/streams/Checksum.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace zt {
namespace {

// The fixed seed gives the same bytes on every run, so a failure can be repeated.
std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

TEST(Checksum, StandardCheckValues) {
  const char* text = "123456789";
  EXPECT_EQ(UpdateCRC32(0, text, 9), 0xCBF43926u);
  EXPECT_EQ(UpdateAdler32(1, text, 9), 0x091E01DEu);
  EXPECT_EQ(UpdateAdler32(1, "abc", 3), 0x024D0127u);
}

TEST(Checksum, NilDataAndEmptyCounts) {
  // Null data wins over the count and yields the start value, 0 or 1, whatever was passed in. With
  // real data, a zero or negative count returns the running value untouched.
  EXPECT_EQ(UpdateCRC32(0x1234, nullptr, 10), 0u);
  EXPECT_EQ(UpdateAdler32(0x1234, nullptr, 10), 1u);
  EXPECT_EQ(UpdateCRC32(0x1234, "x", 0), 0x1234u);
  EXPECT_EQ(UpdateCRC32(0x1234, "x", -5), 0x1234u);
  EXPECT_EQ(UpdateAdler32(0x1234, "x", 0), 0x1234u);
  EXPECT_EQ(UpdateAdler32(0x1234, "x", -1), 0x1234u);
}

// Every length around the block sizes of the vector paths, at every alignment, against zlib.
TEST(Checksum, EqualsZlibForAllShortLengthsAndAlignments) {
  const auto data = RandomBytes(600, 1);
  for (std::size_t offset = 0; offset < 16; ++offset) {
    // Lengths rise by 1 up to 300 and then by 37; n + offset stays within the 600 bytes, so no
    // read passes the end.
    for (std::size_t n = 0; n + offset <= 600; n += (n < 300 ? 1 : 37)) {
      const std::uint8_t* p = data.data() + offset;
      ASSERT_EQ(UpdateCRC32(0, p, static_cast<std::int64_t>(n)), crc32(0, p, static_cast<uInt>(n)))
          << offset << " " << n;
      ASSERT_EQ(UpdateAdler32(1, p, static_cast<std::int64_t>(n)), adler32(1, p, static_cast<uInt>(n)))
          << offset << " " << n;
    }
  }
}

// Long runs exercise the reductions (Adler's 5552-byte limit, all-0xFF bytes as the worst case) and continuing
// from a previous value.
TEST(Checksum, EqualsZlibForLongAndContinuedData) {
  auto data = RandomBytes(1 << 20, 2);
  std::vector<std::uint8_t> ones(100000, 0xFF);
  for (const auto* v : {&data, &ones}) {
    const auto n = static_cast<std::int64_t>(v->size());
    EXPECT_EQ(UpdateCRC32(0, v->data(), n), crc32(0, v->data(), static_cast<uInt>(n)));
    EXPECT_EQ(UpdateAdler32(1, v->data(), n), adler32(1, v->data(), static_cast<uInt>(n)));
    std::uint32_t crc = 0;
    std::uint32_t adler = 1;
    for (std::int64_t pos = 0; pos < n;) {
      // The pieces grow with the position: 1, 2, 4, 8 bytes and so on, never more than 9973, and
      // the minimum cuts the last one to what is left.
      const std::int64_t step = std::min<std::int64_t>(n - pos, 1 + pos % 9973);
      crc = UpdateCRC32(crc, v->data() + pos, step);
      adler = UpdateAdler32(adler, v->data() + pos, step);
      pos += step;
    }
    EXPECT_EQ(crc, crc32(0, v->data(), static_cast<uInt>(n)));
    EXPECT_EQ(adler, adler32(1, v->data(), static_cast<uInt>(n)));
  }
}

}  // namespace
}  // namespace zt
