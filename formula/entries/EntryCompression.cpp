/*
 * Packs an entry body into printable lines and back. Compress deflates what follows the leading
 * comment lines, puts a CRC-32 of the deflated bytes before them and encodes both as text;
 * Decompress reverses these steps and checks the CRC before it inflates. Both find the plain part
 * with PrefixLength and share no state beyond constants. Decompress alters its argument only once
 * everything has succeeded.
 */
#include "formula/entries/EntryCompression.h"

#include <array>
#include <string_view>
#include <vector>

#include "foundation/streams/Checksum.h"
#include "foundation/streams/ZlibStream.h"
#include "formula/TextScan.h"

namespace zt {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPadding = '=';
constexpr std::string_view kFirstLineLead = "::";
constexpr std::string_view kNextLineLead = "  ";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kCrcSize = 4;
constexpr int kNotInAlphabet = -1;
constexpr int kPaddingValue = -2;


// The leading blanks, line ends and comment lines, up to and including the line end of the last comment line.
// With wholeLinesOnly a last comment line without a line end is left out: compression keeps only whole lines
// plain, since a comment line kept plain without its line end would run into the encoded text.
std::size_t PrefixLength(std::string_view data, bool wholeLinesOnly = false) {
  // The prefix advances only past a comment line, so blanks before other text stay out of it: for
  // ";a", CR LF, CR LF, "x" it is 4, and the second line end belongs to the body.
  std::size_t prefix = 0;
  for (;;) {
    std::size_t pos = prefix;
    while (pos < data.size() && IsWhiteSpace(data[pos])) ++pos;
    if (pos >= data.size() || data[pos] != ';') return prefix;
    pos = LineEndAt(data, pos);
    if (pos >= data.size()) return wholeLinesOnly ? prefix : pos;
    prefix = SkipCrLf(data, pos);
  }
}

int CodeValue(char c) {
  if (c == kPadding) return kPaddingValue;
  const std::size_t index = kAlphabet.find(c);
  return index == std::string_view::npos ? kNotInAlphabet : static_cast<int>(index);
}

std::string Encode(const std::vector<std::uint8_t>& d) {
  std::string codes;
  for (std::size_t i = 0; i < d.size(); i += 3) {
    const std::size_t count = std::min<std::size_t>(3, d.size() - i);
    const unsigned b0 = d[i];
    const unsigned b1 = count > 1 ? d[i + 1] : 0;
    const unsigned b2 = count > 2 ? d[i + 2] : 0;
    codes += kAlphabet[b0 & 63];
    // Low bits come first: the single byte 65 gives code 1 from its lower six bits and code 1 from
    // its upper two, so it is written as BB==.
    codes += kAlphabet[(b0 >> 6) | ((b1 & 15) << 2)];
    codes += count > 1 ? kAlphabet[(b1 >> 4) | ((b2 & 3) << 4)] : kPadding;
    codes += count > 2 ? kAlphabet[b2 >> 2] : kPadding;
  }
  // 18 groups of 4 codes make 72 characters, which carry 54 bytes.
  constexpr std::size_t kLineChars = TEntryCompressor::kGroupsPerLine * 4;
  std::string lines;
  for (std::size_t start = 0; start < codes.size(); start += kLineChars) {
    lines += start == 0 ? kFirstLineLead : kNextLineLead;
    lines += std::string_view(codes).substr(start, kLineChars);
    lines += kLineEnd;
  }
  return lines;
}

std::vector<std::uint8_t> Decode(std::string_view codes) {
  std::vector<std::uint8_t> d;
  std::array<unsigned, 4> s{};
  std::size_t filled = 0;
  std::size_t padding = 0;
  for (const char c : codes) {
    const int value = CodeValue(c);
    // Line ends and the two blanks that lead further lines are skipped here, so the caller need
    // not remove them.
    if (value == kNotInAlphabet) continue;
    if (value == kPaddingValue) ++padding;
    s[filled++] = value == kPaddingValue ? 0 : static_cast<unsigned>(value);
    if (filled < s.size()) continue;
    const std::array<std::uint8_t, 3> bytes = {
        static_cast<std::uint8_t>((s[0] | (s[1] << 6)) & 255),
        static_cast<std::uint8_t>(((s[2] << 4) | (s[1] >> 2)) & 255),
        static_cast<std::uint8_t>(((s[3] << 2) | (s[2] >> 4)) & 255),
    };
    // Each padding character drops one byte: BB== has two and yields just the byte 65. A padded
    // group ends the data, and an unfinished group yields nothing.
    d.insert(d.end(), bytes.begin(), bytes.begin() + (3 - std::min<std::size_t>(padding, 3)));
    if (padding > 0) break;
    filled = 0;
  }
  return d;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  return UpdateCRC32(0, data, static_cast<std::int64_t>(size));
}

}  // namespace

void TEntryCompressor::Compress(std::string& data) {
  const std::size_t prefix = PrefixLength(data, true);
  const std::vector<std::uint8_t> deflated =
      CompressBuf(data.data() + prefix, static_cast<std::int64_t>(data.size() - prefix));
  const std::uint32_t crc = Crc32(deflated.data(), deflated.size());
  std::vector<std::uint8_t> d;
  d.reserve(kCrcSize + deflated.size());
  // Lowest byte first, the order in which Decompress puts the value together: 0x11223344 is stored
  // as 44 33 22 11.
  for (std::size_t i = 0; i < kCrcSize; ++i) d.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  d.insert(d.end(), deflated.begin(), deflated.end());
  data = data.substr(0, prefix) + Encode(d);
}

bool TEntryDecompressor::Decompress(std::string& data) {
  const std::size_t prefix = PrefixLength(data);
  std::size_t pos = prefix;
  while (pos < data.size() && IsWhiteSpace(data[pos])) ++pos;
  if (std::string_view(data).substr(pos, kFirstLineLead.size()) != kFirstLineLead) return false;
  const std::vector<std::uint8_t> d = Decode(std::string_view(data).substr(pos + kFirstLineLead.size()));
  // At least one byte must follow the check value; this also keeps the sizes computed below from
  // wrapping around.
  if (d.size() <= kCrcSize) return false;
  std::uint32_t stored = 0;
  for (std::size_t i = 0; i < kCrcSize; ++i) stored |= static_cast<std::uint32_t>(d[i]) << (8 * i);
  if (stored != Crc32(d.data() + kCrcSize, d.size() - kCrcSize)) return false;
  std::vector<std::uint8_t> inflated;
  try {
    inflated = DecompressBuf(d.data() + kCrcSize, static_cast<std::int64_t>(d.size() - kCrcSize), 0,
                             kMaxInflatedSize);
  } catch (const EZlibError&) {
    return false;  // a damaged stream: the entry shows its stored text
  }
  // The plain prefix is kept as it stood; blanks between it and the "::" are dropped with the
  // encoded text.
  data.resize(prefix);
  data.append(inflated.begin(), inflated.end());
  return true;
}

}  // namespace zt
