/*
 * Two read-only views with the same rules: a window onto part of another stream and a stream over
 * memory. Each keeps its own position, which Seek moves through NewPosition and Read advances by
 * what it delivered. A negative size counts as empty.
 */
#include "installer/BundleStreams.h"

#include <algorithm>
#include <cstring>

namespace zt {
namespace {

constexpr const char* kReadOnlyMessage = "Stream write error";

// Seeking from the end of a 100-byte stream by -10 gives 90. A position past the end is allowed,
// and reading there returns 0; one before the start raises.
std::int64_t NewPosition(std::int64_t current, std::int64_t size, std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = current;
  if (origin == TSeekOrigin::soEnd) base = size;
  const std::int64_t position = base + offset;
  if (position < 0) throw EStreamError("Stream seek error");
  return position;
}

}  // namespace

// FOwnedBase is declared before FBase, so it already holds the stream when the reference is bound
// to it. Swapping the two fields would break this.
TStreamWindow::TStreamWindow(std::unique_ptr<TStream> base, std::int64_t start, std::int64_t size)
    : FOwnedBase(std::move(base)), FBase(*FOwnedBase), FStart(start), FSize(std::max<std::int64_t>(size, 0)) {}

TStreamWindow::TStreamWindow(TStream& base, std::int64_t start, std::int64_t size)
    : FBase(base), FStart(start), FSize(std::max<std::int64_t>(size, 0)) {}

std::int64_t TStreamWindow::Read(void* buffer, std::int64_t count) {
  const std::int64_t wanted = std::min(count, FSize - FPosition);
  if (wanted <= 0) return 0;
  // The base may have been moved by others since the last read, so it is positioned each time.
  FBase.SetPosition(FStart + FPosition);
  const std::int64_t got = FBase.Read(buffer, wanted);
  // A short read advances by what arrived, and a negative result leaves the position alone.
  FPosition += std::max<std::int64_t>(got, 0);
  return got;
}

std::int64_t TStreamWindow::Write(const void*, std::int64_t) { throw EWriteError(kReadOnlyMessage); }

std::int64_t TStreamWindow::Seek(std::int64_t offset, TSeekOrigin origin) {
  FPosition = NewPosition(FPosition, FSize, offset, origin);
  return FPosition;
}

TReadOnlyMemoryStream::TReadOnlyMemoryStream(const void* memory, std::int64_t size)
    : FMemory(static_cast<const std::uint8_t*>(memory)), FSize(std::max<std::int64_t>(size, 0)) {}

std::int64_t TReadOnlyMemoryStream::Read(void* buffer, std::int64_t count) {
  const std::int64_t wanted = std::min(count, FSize - FPosition);
  if (wanted <= 0) return 0;
  std::memcpy(buffer, FMemory + FPosition, static_cast<std::size_t>(wanted));
  FPosition += wanted;
  return wanted;
}

std::int64_t TReadOnlyMemoryStream::Write(const void*, std::int64_t) { throw EWriteError(kReadOnlyMessage); }

std::int64_t TReadOnlyMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  FPosition = NewPosition(FPosition, FSize, offset, origin);
  return FPosition;
}

}  // namespace zt
