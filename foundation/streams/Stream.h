#pragma once
// Byte streams: the abstract TStream that every file format, codec and compression layer reads and writes
// through, a growable memory stream and a file stream. Positions and sizes are 64-bit throughout, so files
// beyond 2 GiB work everywhere. A stream object belongs to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileOpen.h"

namespace zt {

// Base of every stream failure; the message is the one shown to the user.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
// A file that cannot be opened or created; the message names the file and the system's reason.
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  // Reads up to count bytes; returns how many were read (0 at the end).
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  // Writes up to count bytes; returns how many were written.
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  // Moves the position and returns the new one.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  // The default finds the size by seeking to the end and back.
  virtual std::int64_t Size();
  // The default raises EStreamError: only streams with storage can change their size.
  virtual void SetSize(std::int64_t newSize);

  // Read or write exactly count bytes, raising EReadError ("Stream read error") or EWriteError ("Stream write
  // error") when fewer were transferred.
  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);
  // Copies count bytes from source's current position; count 0 copies all of source from its start.
  // Returns the number of bytes copied.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// A stream over a growable block of memory that the stream owns. Seeking beyond the end is allowed; writing
// there fills the gap with zeros.
class TMemoryStream : public TStream {
 public:
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }
  void SetSize(std::int64_t newSize) override;

  std::uint8_t* Memory() { return FData.data(); }
  const std::uint8_t* Memory() const { return FData.data(); }
  const std::vector<std::uint8_t>& Bytes() const { return FData; }
  void Clear();

  // Replace the content with all of stream/file, position 0 afterwards.
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::string& fileName);
  // Write the whole content, whatever the position.
  void SaveToStream(TStream& stream);
  void SaveToFile(const std::string& fileName);

 private:
  std::vector<std::uint8_t> FData;
  std::int64_t FPosition = 0;
};

enum class TFileMode {
  fmCreate,         // create or truncate, read and write
  fmOpenRead,       // existing file, read only
  fmOpenWrite,      // existing file, write only
  fmOpenReadWrite,  // existing file, read and write
};

// A stream over an open file. The file is closed when the stream is destroyed; derived streams (safe saving)
// may close it earlier through CloseHandle. Only files and devices are opened: a FIFO (never waited for) or socket
// fails at once with "Not a regular file", a folder too. A link at the name is followed unless Links refuses it:
// the program's own files by a predictable name refuse it.
class TFileStream : public TStream {
 public:
  static constexpr unsigned kDefaultPermissions = 0666;  // before the process umask
  using TLinkAtName = platform::TLinkAtName;

  TFileStream(const std::string& fileName, TFileMode mode, TLinkAtName links = TLinkAtName::lnFollow);
  ~TFileStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override;
  void SetSize(std::int64_t newSize) override;

  const std::string& FileName() const { return FFileName; }
  int Handle() const { return FHandle; }

 protected:
  // Takes over an open descriptor of FileName.
  TFileStream(std::string fileName, int handle) : FFileName(std::move(fileName)), FHandle(handle) {}
  // The descriptor the public constructor opens; raises EFOpenError.
  static int OpenHandle(const std::string& fileName, TFileMode mode, TLinkAtName links);
  // Closes the file now; raises EWriteError when the close reports a failed write. Idempotent.
  void CloseHandle();

 private:
  [[noreturn]] void RaiseSystemError(const char* action, bool reading) const;

  std::string FFileName;
  int FHandle = -1;
};

}  // namespace zt
