#pragma once
// The minimal ZIP reader that the formula library update needs. TZipReader walks the local file headers of an
// archive from the stream's current position and lists its entries (the central directory is not read);
// TZipEntry describes one entry and decompresses its data into another stream. Only stored and deflated entries
// whose sizes stand in the local header are supported. Entries keep only positions: data are decompressed
// straight from the archive into the destination, and every entry's CRC-32 is checked on the way.
//
// Neither class owns the archive stream, which must outlive them. A reader belongs to one thread at a time.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/streams/Stream.h"
#include "foundation/TextConversion.h"

namespace zt {

class EZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TZipEntry {
 public:
  // An entry that declares more uncompressed bytes than this is refused before anything is written.
  static constexpr std::int64_t kMaxSize = std::int64_t{64} << 20;

  // Reads the local header at the stream's position and leaves the stream at the next header. Returns nullptr
  // at the end of the list: no header signature there (the central directory), or the stream ends. Raises
  // EZipError for sizes kept in a data descriptor, an unsupported compression method and encryption, and
  // EConvertError for a DOS date or time that does not exist.
  static std::unique_ptr<TZipEntry> Read(TStream& stream);

  // Writes the uncompressed data to Destination at its position. Raises EZipError for an entry beyond kMaxSize
  // (nothing written), for damaged or short deflate data and for data that do not match the CRC-32 of the header
  // (after writing); a stored entry cut short raises the stream's read error.
  void Decompress(TStream& destination) const;

  bool Compressed() const { return FCompressed; }
  std::uint32_t Crc32() const { return FCrc32; }
  // The modification time from the DOS date and time of the header, a local time.
  TDateTime DateTime() const { return FDateTime; }
  // The name after its last "/", "\" or ":"; empty for a folder entry. UTF-8.
  const std::string& FileName() const { return FFileName; }
  // The part of the name before FileName, with its delimiter; empty when there is none.
  const std::string& Folder() const { return FFolder; }
  // The whole name as stored: Folder + FileName.
  std::string Name() const { return FFolder + FFileName; }
  std::int64_t Size() const { return FSize; }

 private:
  explicit TZipEntry(TStream& stream) : FStream(stream) {}

  bool FCompressed = false;
  std::uint32_t FCrc32 = 0;
  TDateTime FDateTime = 0;
  std::string FFileName;
  std::string FFolder;
  std::int64_t FOffset = 0;  // of the entry's data in the archive
  std::int64_t FSize = 0;
  TStream& FStream;
};

class TZipReader {
 public:
  // Reads all entries from the stream's position on; errors other than the end of the list propagate.
  explicit TZipReader(TStream& stream);

  int Count() const { return static_cast<int>(FEntries.size()); }
  const TZipEntry& Entries(int index) const { return *FEntries.at(static_cast<std::size_t>(index)); }
  // The list of entries ended at the archive's central directory, and the directory's end record lists as many
  // entries as were read: false for a stream that is no ZIP archive, or one cut short.
  bool Complete() const { return FComplete; }

 private:
  std::vector<std::unique_ptr<TZipEntry>> FEntries;
  bool FComplete = false;
};

}  // namespace zt
