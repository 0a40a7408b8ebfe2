#include "foundation/streams/SafeFileStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "foundation/AnsiCodePage.h"
#include "platform/SafeSave.h"

namespace zt {

// The file a stream works on, open: for a save a new temporary file, whose descriptor holds the writer's lock
// (so it must stay the one the stream writes through), otherwise FileName itself.
struct TSafeFileStream::TOpened {
  std::string Name;
  int Handle = -1;

  static TOpened Of(const std::string& fileName, TFileMode mode, TLinkAtName links) {
    if (mode != TFileMode::fmCreate) return {fileName, OpenHandle(fileName, mode, links)};
    TOpened temporary;
    temporary.Handle = platform::CreateTemporaryBeside(fileName, temporary.Name, links);
    if (temporary.Handle < 0)
      throw EFOpenError("Cannot create file \"" + fileName + "\". " + platform::OpenErrorText(errno));
    return temporary;
  }
};

TSafeFileStream::TSafeFileStream(const std::string& fileName, TFileMode mode, TLinkAtName links)
    : TSafeFileStream(TOpened::Of(fileName, mode, links), mode == TFileMode::fmCreate ? fileName : std::string(),
                      links) {}

TSafeFileStream::TSafeFileStream(TOpened opened, std::string originalFile, TLinkAtName links)
    : TFileStream(opened.Name, opened.Handle), FOriginalFile(std::move(originalFile)), FNewFile(opened.Name),
      FLinks(links) {}

TSafeFileStream::~TSafeFileStream() {
  if (FOriginalFile.empty() || Handle() < 0) return;
  // Never committed: the content may be incomplete, so the target keeps its old content. The name goes while
  // the writer's lock is still held.
  ::unlink(FNewFile.c_str());
  CloseHandle();
}

void TSafeFileStream::Commit() {
  if (FOriginalFile.empty() || Handle() < 0) return;
  // The platform step needs a descriptor of its own to sync and close; the stream's is closed here so that a
  // failure reported by close counts as a failed save.
  const int handle = ::dup(Handle());
  int error = handle < 0 ? errno : 0;
  try {
    CloseHandle();
  } catch (const EWriteError&) {
    if (error == 0) error = EIO;
  }
  if (error != 0)
    platform::DiscardTemporary(handle, FNewFile);
  else
    error = platform::CommitTemporary(handle, FNewFile, FOriginalFile, platform::ReplacementMode(FOriginalFile),
                                      FLinks);
  if (error != 0) throw EWriteError("Could not save file: " + FOriginalFile + " (" + std::strerror(error) + ")");
}

TAccessMemoryStream::TAccessMemoryStream(void* memory, std::int64_t size)
    : FMemory(static_cast<std::uint8_t*>(memory)), FSize(std::max<std::int64_t>(size, 0)) {}

std::int64_t TAccessMemoryStream::Read(void* buffer, std::int64_t count) {
  const std::int64_t n = std::clamp<std::int64_t>(FSize - FPosition, 0, std::max<std::int64_t>(count, 0));
  if (n > 0) std::memcpy(buffer, FMemory + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

std::int64_t TAccessMemoryStream::Write(const void* buffer, std::int64_t count) {
  const std::int64_t n = std::clamp<std::int64_t>(FSize - FPosition, 0, std::max<std::int64_t>(count, 0));
  if (n > 0) std::memcpy(FMemory + FPosition, buffer, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

std::int64_t TAccessMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = FPosition;
  if (origin == TSeekOrigin::soEnd) base = FSize;
  const std::int64_t position = base + offset;
  if (position < 0) throw EStreamError("Cannot seek before the start of the memory");
  FPosition = position;
  return FPosition;
}

void ReadLargeBuffer(TStream& stream, void* buffer, std::int64_t count) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  for (std::int64_t done = 0; done < count;) {
    const std::int64_t piece = std::min(count - done, kLargeBufferPiece);
    stream.ReadBuffer(bytes + done, piece);
    done += piece;
  }
}

void WriteLargeBuffer(TStream& stream, const void* buffer, std::int64_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  for (std::int64_t done = 0; done < count;) {
    const std::int64_t piece = std::min(count - done, kLargeBufferPiece);
    stream.WriteBuffer(bytes + done, piece);
    done += piece;
  }
}

std::string ReadAnsiText(TStream& stream, std::int64_t length) {
  std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)), '\0');
  ReadLargeBuffer(stream, bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return AnsiToUtf8(bytes);
}

void WriteAnsiText(TStream& stream, std::string_view text) {
  const std::string bytes = Utf8ToAnsi(text);
  WriteLargeBuffer(stream, bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

}  // namespace zt
