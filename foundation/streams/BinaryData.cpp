/*
 * Holds a block of bytes and converts it to and from hexadecimal text and a stream form with a
 * size in front. Sizes are signed 32-bit numbers, and negative ones are refused before the data
 * changes. SetText and LoadFromStream build the new bytes aside and move them in last, so a read
 * that raises leaves the old content in place.
 */
#include "foundation/streams/BinaryData.h"

#include <algorithm>

namespace zt {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::size_t kSizeFieldBytes = 4;
// A stored size comes from outside: read in slices, so that a corrupt size fails at the end of the stream
// instead of allocating gigabytes first.
constexpr std::size_t kLoadSliceBytes = 1 << 16;

void CheckSize(std::int32_t size) {
  if (size < 0) throw EBinaryDataError("Invalid binary data size (" + std::to_string(size) + ")");
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void TBinaryData::Assign(const TBinaryData& source) { FData = source.FData; }

void TBinaryData::Clear() { FData.clear(); }

void TBinaryData::SetData(const void* data, std::int32_t size) {
  CheckSize(size);
  // The bytes must not lie in this object's own buffer, which assign may overwrite or free.
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  FData.assign(bytes, bytes + size);
}

std::uint8_t* TBinaryData::Data() { return FData.empty() ? nullptr : FData.data(); }

const std::uint8_t* TBinaryData::Data() const { return FData.empty() ? nullptr : FData.data(); }

// Shrinking cuts off the end and growing appends zeros. Growth may move the buffer, so pointers
// taken from Data must be fetched again.
void TBinaryData::SetSize(std::int32_t size) {
  CheckSize(size);
  FData.resize(static_cast<std::size_t>(size), 0);
}

std::string TBinaryData::Text() const {
  std::string text;
  text.reserve(FData.size() * 2);
  for (const std::uint8_t byte : FData) {
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 0x0F];
  }
  return text;
}

// Stops at the first pair that is not hexadecimal and keeps the bytes before it; a last single
// digit is dropped. "0AFFZ1" gives 0A FF, and "0AF" gives 0A.
void TBinaryData::SetText(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const int high = HexValue(text[i]);
    const int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) break;
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  FData = std::move(bytes);
}

void TBinaryData::SaveToStream(TStream& stream) const {
  const auto size = static_cast<std::uint32_t>(Size());
  // Lowest byte first whatever the platform: a size of 300 is written as 2C 01 00 00. Empty data
  // writes the size field alone.
  const std::uint8_t field[kSizeFieldBytes] = {
      static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
      static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
  stream.WriteBuffer(field, kSizeFieldBytes);
  if (!FData.empty()) stream.WriteBuffer(FData.data(), Size());
}

void TBinaryData::LoadFromStream(TStream& stream) {
  std::uint8_t field[kSizeFieldBytes];
  stream.ReadBuffer(field, kSizeFieldBytes);
  // A top byte of 80 or more makes the size negative, which CheckSize refuses.
  const auto size = static_cast<std::int32_t>(static_cast<std::uint32_t>(field[0]) | field[1] << 8 |
                                              field[2] << 16 | static_cast<std::uint32_t>(field[3]) << 24);
  CheckSize(size);
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < static_cast<std::size_t>(size)) {
    const std::size_t done = bytes.size();
    // A size of 150000 is read as 65536, 65536 and 18928 bytes, so memory grows only as data
    // arrives.
    const std::size_t slice = std::min(kLoadSliceBytes, static_cast<std::size_t>(size) - done);
    bytes.resize(done + slice);
    stream.ReadBuffer(bytes.data() + done, static_cast<std::int64_t>(slice));
  }
  FData = std::move(bytes);
}

}  // namespace zt
