/*
 * Builds the exact transfers, copying and default size query of TStream on the virtual Read, Write
 * and Seek, then supplies those for memory and for files. The memory stream keeps a vector and a
 * position that may lie beyond its end; the file stream leaves the position to the system and
 * holds only the descriptor, with -1 meaning closed. Plain Read and Write may return a short
 * count, while ReadBuffer and WriteBuffer turn one into an exception. Loading and saving a memory
 * stream by file name goes through a temporary file stream object.
 */
#include "foundation/streams/Stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zt {

namespace {

constexpr std::int64_t kCopyBlockSize = 65536;

std::int64_t Clamp64(std::int64_t value) { return value < 0 ? 0 : value; }

// Repeats a system read or write until count bytes are moved or the call moves nothing (the end of the file);
// a call interrupted by a signal (negative result) is repeated. The call raises on real failures itself.
template <class TCall>
std::int64_t RepeatTransfer(std::int64_t count, TCall call) {
  // done is handed to the call so that a partial transfer resumes right behind the bytes already
  // moved. A zero or negative count makes no call and returns 0.
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t n = call(done);
    if (n == 0) break;
    if (n > 0) done += n;
  }
  return done;
}

}  // namespace

// ---- TStream ----

std::int64_t TStream::Size() {
  // The old position is put back, so callers see no movement. This works only for streams that can
  // seek to their end.
  const std::int64_t position = Seek(0, TSeekOrigin::soCurrent);
  const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::SetSize(std::int64_t) { throw EStreamError("Stream size cannot be changed"); }

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  // Read is called once, so an implementation must deliver the full count unless the data ends.
  // After a short read the position has already moved and the buffer is partly filled.
  if (count > 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  // Only count 0 rewinds the source; a positive count starts wherever the source stands.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // The block has 1 to 65536 bytes; the lower limit covers an empty source. Copying 150000 bytes
  // takes steps of 65536, 65536 and 18928.
  std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min(std::max<std::int64_t>(count, 1), kCopyBlockSize)));
  std::int64_t copied = 0;
  while (copied < count) {
    const std::int64_t n = std::min<std::int64_t>(count - copied, static_cast<std::int64_t>(block.size()));
    // A source that ends early raises here, after the preceding blocks have already been written
    // to this stream.
    source.ReadBuffer(block.data(), n);
    WriteBuffer(block.data(), n);
    copied += n;
  }
  return copied;
}

// ---- TMemoryStream ----

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
  // After a seek beyond the end the difference is negative; clamping turns that into a read of 0
  // bytes.
  const std::int64_t available = Clamp64(Size() - FPosition);
  const std::int64_t n = std::min(Clamp64(count), available);
  if (n > 0) {
    std::memcpy(buffer, FData.data() + FPosition, static_cast<std::size_t>(n));
    FPosition += n;
  }
  return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  const std::int64_t end = FPosition + count;
  // resize zero-fills the new bytes, including any gap: with size 10 and position 15, writing 5
  // bytes gives size 20 with bytes 10 to 14 zero. It can also move the storage, so pointers taken
  // earlier from Memory() may become invalid.
  if (end > Size()) FData.resize(static_cast<std::size_t>(end));
  std::memcpy(FData.data() + FPosition, buffer, static_cast<std::size_t>(count));
  FPosition = end;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = FPosition;
  if (origin == TSeekOrigin::soEnd) base = Size();
  // Checked before FPosition changes, so a refused seek leaves the position alone. Going beyond
  // the end allocates nothing until a write.
  if (base + offset < 0) throw EStreamError("Invalid stream position");
  FPosition = base + offset;
  return FPosition;
}

void TMemoryStream::SetSize(std::int64_t newSize) {
  if (newSize < 0) throw EStreamError("Invalid stream size");
  FData.resize(static_cast<std::size_t>(newSize));
  // A position beyond the new end is pulled back to it, so the next write appends without a gap.
  FPosition = std::min(FPosition, newSize);
}

void TMemoryStream::Clear() {
  FData.clear();
  // clear alone keeps the capacity; this asks the vector to give the memory back.
  FData.shrink_to_fit();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  const std::int64_t size = stream.Size();
  // The old content is replaced before the read, so it is not available again if the read raises.
  SetSize(size);
  // SetSize only lowers a position that is too large, so the return to the start is explicit.
  FPosition = 0;
  stream.ReadBuffer(FData.data(), size);
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, TFileMode::fmOpenRead);
  LoadFromStream(file);
}

// Takes the bytes straight from FData, which leaves this stream's own position untouched.
void TMemoryStream::SaveToStream(TStream& stream) { stream.WriteBuffer(FData.data(), Size()); }

void TMemoryStream::SaveToFile(const std::string& fileName) {
  TFileStream file(fileName, TFileMode::fmCreate);
  SaveToStream(file);
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& fileName, TFileMode mode, TLinkAtName links)
    : FFileName(fileName), FHandle(OpenHandle(fileName, mode, links)) {}

int TFileStream::OpenHandle(const std::string& fileName, TFileMode mode, TLinkAtName links) {
  int flags = 0;
  switch (mode) {
    // Opened for reading too, so a new file can be read back through the same stream. The other
    // modes lack O_CREAT and fail when the file is missing.
    case TFileMode::fmCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case TFileMode::fmOpenRead: flags |= O_RDONLY; break;
    case TFileMode::fmOpenWrite: flags |= O_WRONLY; break;
    case TFileMode::fmOpenReadWrite: flags |= O_RDWR; break;
  }
  const int handle = platform::OpenRegularFileOrDevice(fileName, flags, kDefaultPermissions, links);
  if (handle < 0) {
    const char* what = mode == TFileMode::fmCreate ? "Cannot create file" : "Cannot open file";
    throw EFOpenError(std::string(what) + " \"" + fileName + "\". " + platform::OpenErrorText(errno));
  }
  return handle;
}

TFileStream::~TFileStream() {
  // The result of close is dropped because a destructor must not throw; CloseHandle is the way to
  // learn of a failure. After it FHandle is -1 and nothing is closed twice.
  if (FHandle >= 0) ::close(FHandle);
}

void TFileStream::RaiseSystemError(const char* action, bool reading) const {
  // Reads errno, so it must be called directly after the failed system call, before anything else
  // can change it.
  const std::string message = std::string(action) + " \"" + FFileName + "\": " + std::strerror(errno);
  if (reading) throw EReadError(message);
  throw EWriteError(message);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  return RepeatTransfer(count, [&](std::int64_t done) {
    const ssize_t n = ::read(FHandle, bytes + done, static_cast<std::size_t>(count - done));
    // EINTR is let through as a negative result, which RepeatTransfer answers by trying the same
    // range again.
    if (n < 0 && errno != EINTR) RaiseSystemError("Cannot read file", true);
    return n;
  });
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  return RepeatTransfer(count, [&](std::int64_t done) {
    const ssize_t n = ::write(FHandle, bytes + done, static_cast<std::size_t>(count - done));
    if (n < 0 && errno != EINTR) RaiseSystemError("Cannot write file", false);
    return n;
  });
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  int whence = SEEK_SET;
  if (origin == TSeekOrigin::soCurrent) whence = SEEK_CUR;
  if (origin == TSeekOrigin::soEnd) whence = SEEK_END;
  const off_t result = ::lseek(FHandle, static_cast<off_t>(offset), whence);
  if (result < 0) throw EStreamError("Cannot seek in file \"" + FFileName + "\": " + std::strerror(errno));
  return result;
}

std::int64_t TFileStream::Size() {
  struct stat info {};
  // fstat gives the size without moving the file position, unlike the seeking default.
  if (::fstat(FHandle, &info) != 0) RaiseSystemError("Cannot read file", true);
  return info.st_size;
}

void TFileStream::SetSize(std::int64_t newSize) {
  if (::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0) RaiseSystemError("Cannot resize file", false);
  // ftruncate does not move the file position, so one beyond the new end is brought back here, as
  // in the memory stream.
  if (Position() > newSize) SetPosition(newSize);
}

void TFileStream::CloseHandle() {
  if (FHandle < 0) return;
  const int handle = FHandle;
  // Cleared before close is called: even if that raises, the destructor will not close the number
  // again, which could by then belong to another file.
  FHandle = -1;
  if (::close(handle) != 0 && errno != EINTR) RaiseSystemError("Cannot write file", false);
}

}  // namespace zt
