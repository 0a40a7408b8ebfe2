#pragma once
// The setup bundle and uninstall data formats: signatures, field layout, the checksum, the entry header, bundle
// dates, and the 16-byte trailer with which a program carries a bundle or its uninstall data. Everything here is
// plain data handling; the engine (Installer.h) and the packager build on it.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/TextConversion.h"

namespace zt {

class TStream;

// Every failure of the installer engine, with the text shown to the user.
class ESetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kBundleSignature = "KQ/ISB/3";
inline constexpr std::string_view kUninstallSignature = "KQ/UNS/3";
inline constexpr const char* kInvalidSignatureMessage = "Invalid setup data signature";
inline constexpr const char* kCorruptedMessage = "The installer appears to be corrupted. Please download it again";
inline constexpr const char* kInvalidUninstallSignatureMessage = "Invalid uninstall data signature";

// Bundle header: signature, checked length N, Adler-32, date (double), file count; then the version record.
inline constexpr int kSignatureSize = 8;
inline constexpr std::int64_t kBundleHeaderSize = 28;
inline constexpr std::int64_t kCheckedLengthOffset = 8;
inline constexpr std::int64_t kChecksumOffset = 12;
inline constexpr std::int64_t kDateOffset = 16;
inline constexpr std::int64_t kFileCountOffset = 24;
inline constexpr std::int64_t kListingOffset = kBundleHeaderSize + 25;  // after the version record

// Entry header: name length, 67 name bytes, content size, uncompressed size (-1: a folder).
inline constexpr std::int64_t kEntryHeaderSize = 76;
inline constexpr int kMaxNameLength = 67;
inline constexpr std::int32_t kFolderMarker = -1;
// Folders nested deeper than this make a bundle corrupt.
inline constexpr int kMaxFolderDepth = 64;

struct TBundleEntryHeader {
  std::string Name;  // Windows-1252 bytes; empty for the terminating entry
  std::int32_t ContentSize = 0;
  std::int32_t UncompressedSize = 0;

  bool IsTerminator() const { return Name.empty(); }
  bool IsFolder() const { return UncompressedSize == kFolderMarker; }
};

// Reads 76 bytes. The name bytes after its length are never looked at.
TBundleEntryHeader ReadBundleEntryHeader(TStream& stream);
// Writes 76 bytes, the unused name bytes as zeros; an empty name writes a terminating entry.
void WriteBundleEntryHeader(TStream& stream, const TBundleEntryHeader& header);

// True for a name that may stand for a file or folder: 1 to 67 bytes, no NUL, "/", "\", CR or LF (a line of the
// install log holds one path), not "." or "..".
bool IsValidEntryName(std::string_view name);

// Adler-32 of the next Count bytes of Stream, read in 4096-byte blocks; raises the stream's read error when it
// ends early.
std::uint32_t StreamAdler32(TStream& stream, std::int64_t count);

// DOS date-time (date in the high word, time in two-second steps in the low word) of a day-count date; empty for
// NaN, infinity, and dates outside 1980 to 2107.
std::optional<std::uint32_t> DateTimeToDosDateTime(TDateTime date);
TDateTime DosDateTimeToDateTime(std::uint32_t dosDateTime);
// The DOS date-time, taken as local time, in seconds since 1970.
std::int64_t DosDateTimeToUnixTime(std::uint32_t dosDateTime);

// Little-endian integers in byte buffers.
std::int32_t GetInt32(const std::uint8_t* bytes);
void PutInt32(std::uint8_t* bytes, std::int32_t value);

// The trailer that ends a program carrying a bundle or uninstall data: an 8-byte magic, the data's offset in the
// file and the program's mode (1: uninstaller), both int32. A program without a trailer has offset and mode 0.
inline constexpr std::int64_t kTrailerSize = 16;
inline constexpr std::string_view kTrailerMagic = "ZtSetup\x1a";
inline constexpr std::int32_t kUninstallerMode = 1;

struct TExecutableTrailer {
  bool Present = false;
  std::int32_t Offset = 0;
  std::int32_t Mode = 0;
  std::int64_t FileSize = 0;  // the program file's whole size

  // Where the program's own bytes, and anything appended before the trailer, end.
  std::int64_t PayloadEnd() const { return Present ? FileSize - kTrailerSize : FileSize; }
};

// The length of the ELF image that begins the file (its headers, segments and sections); empty when the file is
// no 64-bit little-endian ELF file. Anything beyond it was appended.
std::optional<std::int64_t> ElfImageSize(TStream& file);

// Reads the trailer of the file; raises the file-open error when it cannot be opened.
TExecutableTrailer ReadExecutableTrailer(const std::string& fileName);
void WriteExecutableTrailer(TStream& stream, std::int32_t offset, std::int32_t mode);

}  // namespace zt
