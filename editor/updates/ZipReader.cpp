/*
 * Lists the entries of a ZIP archive by hopping from one local header to the next, and unpacks
 * single entries on demand. The TZipReader constructor calls TZipEntry::Read until it returns
 * null, then looks for the archive's end record to judge whether the list is complete. Entries
 * hold offsets into one shared stream, so Decompress moves that stream's position and must not be
 * interleaved with other reads that rely on it.
 */
#include "editor/updates/ZipReader.h"

#include <algorithm>
#include <array>

#include "foundation/AnsiCodePage.h"
#include "foundation/streams/Checksum.h"
#include "foundation/streams/ZlibStream.h"

namespace zt {
namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::uint32_t kDirectorySignature = 0x02014B50;
constexpr std::uint32_t kDirectoryEndSignature = 0x06054B50;
constexpr std::int64_t kDirectoryEndSize = 22;
constexpr std::uint16_t kUnknownEntryCount = 0xFFFF;
constexpr std::int64_t kLocalHeaderSize = 30;
constexpr std::uint16_t kFlagEncrypted = 1 << 0;
constexpr std::uint16_t kFlagDataDescriptor = 1 << 3;
constexpr std::uint16_t kFlagUtf8Name = 1 << 11;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr int kFirstDosYear = 1980;
constexpr std::int64_t kCopyBlockSize = 65536;

// ZIP numbers are little-endian whatever the processor: the bytes 50 4B 03 04 give the words 4B50
// and 0403, and Long joins them to 0x04034B50.
std::uint16_t Word(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }
std::uint32_t Long(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(Word(bytes)) | static_cast<std::uint32_t>(Word(bytes + 2)) << 16;
}

// Unpacks bit fields, with the shifts binding before the masks. The time 0x6B2F holds 13, 25 and
// 15, which is 13:25:30, because seconds are stored in units of two.
TDateTime DosDateTime(std::uint16_t date, std::uint16_t time) {
  return EncodeDate(kFirstDosYear + (date >> 9), date >> 5 & 15, date & 31) +
         EncodeTime(time >> 11, time >> 5 & 63, (time & 31) * 2);
}

bool IsNameDelimiter(char c) { return c == '/' || c == '\\' || c == ':'; }

[[noreturn]] void RaiseDecompressionError() { throw EZipError("Error while decompressing ZIP file"); }

}  // namespace

// A null result may leave the stream in the middle of a header, so a caller that wants to read on
// must remember the position from before the call.
std::unique_ptr<TZipEntry> TZipEntry::Read(TStream& stream) {
  std::array<std::uint8_t, kLocalHeaderSize> header;
  if (stream.Read(header.data(), kLocalHeaderSize) != kLocalHeaderSize) return nullptr;
  if (Long(&header[0]) != kLocalHeaderSignature) return nullptr;
  const std::uint16_t flags = Word(&header[6]);
  const std::uint16_t method = Word(&header[8]);
  // With a data descriptor the sizes follow the data, so the header could not tell where the next
  // entry begins.
  if ((flags & kFlagDataDescriptor) != 0) throw EZipError("Invalid file size in ZIP file");
  if (method != kMethodStored && method != kMethodDeflated)
    throw EZipError("Compression type in ZIP file not supported");
  if ((flags & kFlagEncrypted) != 0) throw EZipError("Encryption in ZIP file not supported");

  std::unique_ptr<TZipEntry> entry(new TZipEntry(stream));
  entry->FCompressed = method == kMethodDeflated;
  entry->FDateTime = DosDateTime(Word(&header[12]), Word(&header[10]));
  entry->FCrc32 = Long(&header[14]);
  const std::int64_t packedSize = Long(&header[18]);
  entry->FSize = Long(&header[22]);
  std::string name(Word(&header[26]), '\0');
  const std::int64_t extraLength = Word(&header[28]);
  if (stream.Read(name.data(), static_cast<std::int64_t>(name.size())) != static_cast<std::int64_t>(name.size()))
    return nullptr;
  // Archivers mark names they store in UTF-8; any other name is in the code page of the program's text files.
  if ((flags & kFlagUtf8Name) == 0) name = AnsiToUtf8(name);
  // The base of the reverse iterator points just behind the last delimiter, or to the start when
  // there is none: "a/b/c.txt" splits into "a/b/" and "c.txt", and "a/b/" leaves the file name
  // empty.
  const auto delimiter = std::find_if(name.rbegin(), name.rend(), IsNameDelimiter).base();
  entry->FFolder.assign(name.begin(), delimiter);
  entry->FFileName.assign(delimiter, name.end());
  // The name has been read by now, so only the extra field lies between the position and the data.
  entry->FOffset = stream.Position() + extraLength;
  stream.Seek(extraLength + packedSize, TSeekOrigin::soCurrent);
  return entry;
}

void TZipEntry::Decompress(TStream& destination) const {
  if (FSize > kMaxSize) throw EZipError("File in ZIP file too large: " + Name());
  std::uint32_t crc = 0;
  // An empty entry reads nothing and keeps a checksum of 0, which is the CRC-32 of no data.
  if (FSize > 0) {
    FStream.SetPosition(FOffset);
    std::unique_ptr<TDecompressionStream> inflater;
    if (FCompressed) inflater = std::make_unique<TDecompressionStream>(FStream, true);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min(FSize, kCopyBlockSize)));
    // Asks for the declared size and no more, in blocks of at most 64 KB: 150000 bytes take two
    // full blocks and one of 18928.
    for (std::int64_t done = 0; done < FSize;) {
      const std::int64_t count = std::min<std::int64_t>(FSize - done, static_cast<std::int64_t>(block.size()));
      if (!inflater) {
        FStream.ReadBuffer(block.data(), count);
      } else {
        try {
          // Fewer bytes than asked for mean that the packed data ended before the declared size
          // was reached.
          if (inflater->Read(block.data(), count) != count) RaiseDecompressionError();
        } catch (const EZlibError&) {
          RaiseDecompressionError();
        }
      }
      destination.WriteBuffer(block.data(), count);
      crc = UpdateCRC32(crc, block.data(), count);
      done += count;
    }
  }
  if (crc != FCrc32) throw EZipError("Checksum error in ZIP file: " + Name());
}

TZipReader::TZipReader(TStream& stream) {
  std::int64_t end = stream.Position();
  while (std::unique_ptr<TZipEntry> entry = TZipEntry::Read(stream)) {
    FEntries.push_back(std::move(entry));
    // Kept after each complete entry, because the Read that ends the loop has moved the stream on.
    end = stream.Position();
  }
  // What stands where the entries end: the directory's first header, or its end record when it lists nothing.
  std::array<std::uint8_t, 4> signature{};
  stream.SetPosition(end);
  if (stream.Read(signature.data(), 4) != 4) return;
  const std::uint32_t next = Long(signature.data());
  if (next != kDirectorySignature && next != kDirectoryEndSignature) return;
  // The end record closes the archive, behind at most a comment of 65535 bytes.
  const std::int64_t size = stream.Size();
  // Only the last 22 + 65535 bytes can hold the record, and nothing before the end of the entries
  // is searched. Four bytes were just read at that end, so the length below is positive.
  const std::int64_t from = std::max(end, size - kDirectoryEndSize - 0xFFFF);
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - from));
  stream.SetPosition(from);
  if (stream.Read(tail.data(), static_cast<std::int64_t>(tail.size())) != static_cast<std::int64_t>(tail.size())) return;
  // Searches backwards from where a record without a comment would start: at 78 in a tail of 100
  // bytes. A tail shorter than 22 bytes skips the loop and leaves FComplete false.
  for (std::int64_t at = static_cast<std::int64_t>(tail.size()) - kDirectoryEndSize; at >= 0; --at) {
    const std::uint8_t* record = tail.data() + at;
    if (Long(record) != kDirectoryEndSignature) continue;
    // Offset 10 holds the total number of entries in the archive.
    const std::uint16_t listed = Word(record + 10);
    // An archive of 65535 entries or more keeps its count elsewhere: none of ours is that large.
    FComplete = listed == kUnknownEntryCount || listed == Count();
    return;
  }
}

}  // namespace zt
