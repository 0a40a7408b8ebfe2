#pragma once
// File streams for saving and helpers for streams: TSafeFileStream replaces a file only once the new content
// is complete; TAccessMemoryStream reads and writes memory that belongs to someone else; large blocks are moved
// in pieces.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/streams/Stream.h"

namespace zt {

// Writes a new file in place of FileName. With fmCreate the stream writes a unique temporary file beside
// FileName; Commit forces it to the disk and renames it over FileName (keeping FileName's permissions, owner
// and group where permitted, or the defaults for a new file). A stream destroyed without Commit (a failed save:
// an exception left the writing code) removes the temporary file and leaves FileName as it was. Any other mode
// opens FileName itself, like a plain file stream. A link at FileName is saved through to the file it names
// unless Links refuses it (platform/SafeSave.h).
class TSafeFileStream : public TFileStream {
 public:
  TSafeFileStream(const std::string& fileName, TFileMode mode, TLinkAtName links = TLinkAtName::lnFollow);
  ~TSafeFileStream() override;

  // Replaces the target with what was written. Raises EWriteError "Could not save file: <name>" (with the
  // system's reason) when that fails; the target is then unchanged and the temporary file removed. Nothing to
  // do for a stream that was not opened with fmCreate. The stream is closed afterwards.
  void Commit();

  // The target ("" when the stream was opened for reading or updating) and the file actually written.
  const std::string& OriginalFile() const { return FOriginalFile; }
  const std::string& NewFile() const { return FNewFile; }

 private:
  struct TOpened;
  TSafeFileStream(TOpened opened, std::string originalFile, TLinkAtName links);

  std::string FOriginalFile;
  std::string FNewFile;
  TLinkAtName FLinks;
};

// A stream over Size bytes of memory owned by the caller. Writing never grows it: a write copies what fits
// between the position and the end and returns that count.
class TAccessMemoryStream : public TStream {
 public:
  TAccessMemoryStream(void* memory, std::int64_t size);

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return FSize; }

 private:
  std::uint8_t* FMemory;
  std::int64_t FSize;
  std::int64_t FPosition = 0;
};

// The largest piece ReadLargeBuffer and WriteLargeBuffer hand to the stream at once.
inline constexpr std::int64_t kLargeBufferPiece = std::int64_t{1} << 30;

// Exactly Count bytes, in pieces of at most kLargeBufferPiece; the stream's read or write error when short.
void ReadLargeBuffer(TStream& stream, void* buffer, std::int64_t count);
void WriteLargeBuffer(TStream& stream, const void* buffer, std::int64_t count);

// Length bytes of 8-bit text (the code page of the program's text files), returned as UTF-8.
std::string ReadAnsiText(TStream& stream, std::int64_t length);
// Text in the 8-bit code page, without length or terminator.
void WriteAnsiText(TStream& stream, std::string_view text);

}  // namespace zt
