/*
 * Converts between the setup formats' bytes and their values in memory: entry headers, checksums,
 * DOS dates, the ELF image length and the program trailer. The functions share no state; GetInt32
 * and PutInt32 carry the 32-bit header and trailer fields in both directions. Those taking a
 * stream work at its current position, except ElfImageSize, which seeks by itself and does not
 * restore the position.
 */
#include "installer/SetupData.h"

#include <array>
#include <cmath>
#include <ctime>
#include <cstring>

#include "foundation/streams/Checksum.h"
#include "foundation/streams/Stream.h"

namespace zt {
namespace {

constexpr std::int64_t kChecksumBlock = 4096;
constexpr int kFirstDosYear = 1980;
// The packed date keeps seven bits for the year, so 1980 + 127 = 2107 is the last one it can hold.
constexpr int kLastDosYear = 2107;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kElfHeaderSize = 64;
constexpr std::size_t kElfClassOffset = 4;
constexpr std::size_t kElfDataOffset = 5;
constexpr std::uint8_t kElfClass64 = 2;
constexpr std::uint8_t kElfLittleEndian = 1;
constexpr std::int32_t kElfSectionNoBits = 8;

}  // namespace

// Each byte is widened to unsigned before its shift, so a top byte of 128 or more does not
// overflow a signed int. FF FF FF FF comes out as -1, the folder marker.
std::int32_t GetInt32(const std::uint8_t* bytes) {
  return static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                   std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
}

void PutInt32(std::uint8_t* bytes, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

TBundleEntryHeader ReadBundleEntryHeader(TStream& stream) {
  std::array<std::uint8_t, kEntryHeaderSize> bytes;
  stream.ReadBuffer(bytes.data(), kEntryHeaderSize);
  TBundleEntryHeader header;
  // A length byte over 67 would reach past the name field; it is kept as it is for the caller to refuse.
  const int length = bytes[0];
  header.Name.assign(reinterpret_cast<const char*>(bytes.data() + 1), std::min(length, kMaxNameLength));
  // The name is now 68 bytes long and holds a NUL, so IsValidEntryName refuses it on both counts,
  // and it cannot pass for the terminating entry.
  if (length > kMaxNameLength) header.Name.push_back('\0');  // never a valid name
  header.ContentSize = GetInt32(bytes.data() + 68);
  header.UncompressedSize = GetInt32(bytes.data() + 72);
  return header;
}

void WriteBundleEntryHeader(TStream& stream, const TBundleEntryHeader& header) {
  std::array<std::uint8_t, kEntryHeaderSize> bytes{};
  // The length byte and the copied bytes agree only for an empty name or one within
  // kMaxNameLength.
  bytes[0] = static_cast<std::uint8_t>(header.Name.size());
  std::memcpy(bytes.data() + 1, header.Name.data(), std::min<std::size_t>(header.Name.size(), kMaxNameLength));
  PutInt32(bytes.data() + 68, header.ContentSize);
  PutInt32(bytes.data() + 72, header.UncompressedSize);
  stream.WriteBuffer(bytes.data(), kEntryHeaderSize);
}

bool IsValidEntryName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength || name == "." || name == "..") return false;
  // The length 5 is spelled out because the list begins with NUL; as a plain C string it would be
  // empty and match nothing.
  return name.find_first_of(std::string_view("\0/\\\r\n", 5)) == std::string_view::npos;
}

std::uint32_t StreamAdler32(TStream& stream, std::int64_t count) {
  std::array<std::uint8_t, kChecksumBlock> buffer;
  std::uint32_t adler = UpdateAdler32(0, nullptr, 0);
  // A count of 5000 is read as 4096 and then 904 bytes, after which count is negative and the loop
  // ends. A count of zero or less reads nothing.
  for (; count > 0; count -= kChecksumBlock) {
    const std::int64_t block = std::min(count, kChecksumBlock);
    stream.ReadBuffer(buffer.data(), block);
    adler = UpdateAdler32(adler, buffer.data(), block);
  }
  return adler;
}

std::optional<std::uint32_t> DateTimeToDosDateTime(TDateTime date) {
  if (!std::isfinite(date)) return std::nullopt;
  // Far outside the DOS range: keep the integer conversions below from overflowing.
  if (date < EncodeDate(kFirstDosYear, 1, 1) - 1 || date > EncodeDate(kLastDosYear, 12, 31) + 1) return std::nullopt;
  double days = std::floor(date);
  // Rounding can reach a full day: 23:59:59.7 gives 86400, which becomes 0 seconds of the next
  // day. The year is therefore checked again after the carry, as the last evening of 2107 may roll
  // into 2108.
  auto seconds = static_cast<std::int64_t>(std::llround((date - days) * kSecondsPerDay));
  if (seconds >= kSecondsPerDay) {
    days += 1;
    seconds -= kSecondsPerDay;
  }
  int year = 0, month = 0, day = 0;
  DecodeDate(days, year, month, day);
  if (year < kFirstDosYear || year > kLastDosYear) return std::nullopt;
  // 2024-03-15 13:45:30 packs to date 44 << 9 | 3 << 5 | 15 = 0x586F and time 13 << 11 | 45 << 5 |
  // 15 = 0x6DAF. An odd second is rounded down.
  const auto dosDate = static_cast<std::uint32_t>((year - kFirstDosYear) << 9 | month << 5 | day);
  const auto dosTime = static_cast<std::uint32_t>(seconds / 3600 << 11 | seconds / 60 % 60 << 5 | seconds % 60 / 2);
  return dosDate << 16 | dosTime;
}

TDateTime DosDateTimeToDateTime(std::uint32_t dosDateTime) {
  const std::uint32_t date = dosDateTime >> 16;
  const std::uint32_t time = dosDateTime & 0xFFFF;
  const int seconds = static_cast<int>((time >> 11) * 3600 + (time >> 5 & 63) * 60 + (time & 31) * 2);
  return EncodeDate(static_cast<int>(kFirstDosYear + (date >> 9)), static_cast<int>(date >> 5 & 15),
                    static_cast<int>(date & 31)) +
         static_cast<double>(seconds) / kSecondsPerDay;
}

std::int64_t DosDateTimeToUnixTime(std::uint32_t dosDateTime) {
  std::tm local{};
  local.tm_year = static_cast<int>(kFirstDosYear + (dosDateTime >> 25)) - 1900;
  local.tm_mon = static_cast<int>((dosDateTime >> 21) & 15) - 1;
  local.tm_mday = static_cast<int>((dosDateTime >> 16) & 31);
  local.tm_hour = static_cast<int>((dosDateTime >> 11) & 31);
  local.tm_min = static_cast<int>((dosDateTime >> 5) & 63);
  local.tm_sec = static_cast<int>((dosDateTime & 31) * 2);
  // A negative value lets mktime work out whether daylight saving time applies on that date; 0
  // would shift summer times by the saving.
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

std::optional<std::int64_t> ElfImageSize(TStream& file) {
  std::array<std::uint8_t, kElfHeaderSize> header;
  file.SetPosition(0);
  if (file.Read(header.data(), kElfHeaderSize) != kElfHeaderSize || std::memcmp(header.data(), "\x7f" "ELF", 4) != 0 ||
      header[kElfClassOffset] != kElfClass64 || header[kElfDataOffset] != kElfLittleEndian)
    return std::nullopt;
  const auto u16 = [&](std::size_t at) { return std::int64_t{header[at]} | std::int64_t{header[at + 1]} << 8; };
  const auto u64 = [](const std::uint8_t* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
    // The cap keeps later sums within int64: an offset and a size from a damaged file add up to
    // 2^62 at most.
    return static_cast<std::int64_t>(std::min<std::uint64_t>(value, std::uint64_t{1} << 61));
  };
  const std::int64_t programHeaders = u64(header.data() + 32), sectionHeaders = u64(header.data() + 40);
  const std::int64_t programEntry = u16(52 + 2), programCount = u16(52 + 4);
  const std::int64_t sectionEntry = u16(52 + 6), sectionCount = u16(52 + 8);
  std::int64_t end = kElfHeaderSize;
  end = std::max(end, programHeaders + programEntry * programCount);
  end = std::max(end, sectionHeaders + sectionEntry * sectionCount);
  // Every segment's and section's bytes in the file (sections of kind NOBITS have none).
  std::array<std::uint8_t, 64> entry;
  // A table with entries under 56 bytes is passed over, while longer ones work because the step is
  // programEntry. If the file ends inside the table, the length found so far is returned.
  for (std::int64_t i = 0; i < programCount && programEntry >= 56; ++i) {
    file.SetPosition(programHeaders + i * programEntry);
    if (file.Read(entry.data(), 56) != 56) return end;
    end = std::max(end, u64(entry.data() + 8) + u64(entry.data() + 32));
  }
  for (std::int64_t i = 0; i < sectionCount && sectionEntry >= 64; ++i) {
    file.SetPosition(sectionHeaders + i * sectionEntry);
    if (file.Read(entry.data(), 64) != 64) return end;
    if (GetInt32(entry.data() + 4) != kElfSectionNoBits) end = std::max(end, u64(entry.data() + 24) + u64(entry.data() + 32));
  }
  return end;
}

TExecutableTrailer ReadExecutableTrailer(const std::string& fileName) {
  TFileStream file(fileName, TFileMode::fmOpenRead);
  TExecutableTrailer trailer;
  trailer.FileSize = file.Size();
  if (trailer.FileSize < kTrailerSize) return trailer;
  std::array<std::uint8_t, kTrailerSize> bytes;
  file.SetPosition(trailer.FileSize - kTrailerSize);
  file.ReadBuffer(bytes.data(), kTrailerSize);
  // Without the magic, FileSize is already set and Present stays false, so PayloadEnd gives the
  // whole file.
  if (std::memcmp(bytes.data(), kTrailerMagic.data(), kTrailerMagic.size()) != 0) return trailer;
  trailer.Present = true;
  trailer.Offset = GetInt32(bytes.data() + 8);
  trailer.Mode = GetInt32(bytes.data() + 12);
  return trailer;
}

// This has to be the last write to the program, since ReadExecutableTrailer looks only at the
// final 16 bytes.
void WriteExecutableTrailer(TStream& stream, std::int32_t offset, std::int32_t mode) {
  std::array<std::uint8_t, kTrailerSize> bytes;
  std::memcpy(bytes.data(), kTrailerMagic.data(), kTrailerMagic.size());
  PutInt32(bytes.data() + 8, offset);
  PutInt32(bytes.data() + 12, mode);
  stream.WriteBuffer(bytes.data(), kTrailerSize);
}

}  // namespace zt
