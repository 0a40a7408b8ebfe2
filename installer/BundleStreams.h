#pragma once
// Read-only streams the engine reads bundles and uninstall data through: a window onto a part of another
// stream (the bundle inside a program file, one file's compressed bytes inside a bundle) and a stream over
// memory that must not be written (a bundle linked into the program).

#include <cstdint>
#include <memory>

#include "foundation/streams/Stream.h"

namespace zt {

// Bytes [Start, Start + Size) of Base, seen as a stream of its own that starts at 0 and ends at Size: reads
// never reach outside the window. Owns Base when given as unique_ptr.
class TStreamWindow : public TStream {
 public:
  TStreamWindow(std::unique_ptr<TStream> base, std::int64_t start, std::int64_t size);
  TStreamWindow(TStream& base, std::int64_t start, std::int64_t size);

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;  // raises: the window is read-only
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return FSize; }

 private:
  std::unique_ptr<TStream> FOwnedBase;
  TStream& FBase;
  std::int64_t FStart;
  std::int64_t FSize;
  std::int64_t FPosition = 0;
};

// Size bytes of memory that someone else owns and nobody may change.
class TReadOnlyMemoryStream : public TStream {
 public:
  TReadOnlyMemoryStream(const void* memory, std::int64_t size);

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;  // raises
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return FSize; }

 private:
  const std::uint8_t* FMemory;
  std::int64_t FSize;
  std::int64_t FPosition = 0;
};

}  // namespace zt
