#include "platform/ExecutableMemory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

// Bounds of the program image, set by the linker.
extern "C" char __executable_start;
extern "C" char _end;

namespace zt::platform {

namespace {

constexpr std::uintptr_t kReservedRangeSize = std::uintptr_t(512) << 20;
// Room left between the image and a range above it, where the brk heap grows.
constexpr std::uintptr_t kHeapRoomAboveImage = std::uintptr_t(256) << 20;
constexpr std::uintptr_t kLowAddressLimit = std::uintptr_t(4) << 30;
constexpr int kReservationAttempts = 4;
// Freed blocks of the reserved range kept mapped for the next blocks of their size: a compile then takes its blocks
// without mapping pages (and faulting them in) again.
constexpr std::size_t kPooledBlockLimit = 16;
constexpr std::size_t kPooledBlockSizeLimit = std::size_t(256) << 10;

std::uintptr_t RoundUpToPages(std::uintptr_t size) {
  return (size + kCodePageSize - 1) & ~(kCodePageSize - 1);
}

// The reserved range with its free pages, and every block handed out (reserved or not) with its size.
class TCodeSpace {
 public:
  void* Alloc(std::size_t size);
  bool AllocDual(std::size_t size, TDualExecutable& result);
  // Keeps a dual block for reuse; false when the pool is full (the caller then unmaps it).
  bool FreeDual(const TDualExecutable& block);
  void Free(void* block);
  std::size_t SizeOf(const void* block);
  bool InReservedRange(const void* address) const {
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    const std::uintptr_t start = FReservedStart.load(std::memory_order_acquire);
    return start != 0 && a >= start && a < start + kReservedRangeSize;
  }

 private:
  // A freed block kept mapped: a plain one as it was left (read+write, or read+execute once locked), a dual one
  // with both views.
  struct TPooledBlock {
    std::uintptr_t Start;
    std::size_t Size;
    std::uint8_t* WriteView;  // nil for a plain block
  };

  void ReserveOnce();
  std::uintptr_t TakeReservedPages(std::size_t size);
  void ReturnReservedPages(std::uintptr_t start, std::size_t size);
  // A pooled block of exactly Size bytes of the kind asked for, taken out of the pool; nullopt when there is none.
  std::optional<TPooledBlock> TakePooled(std::size_t size, bool dual);
  bool Pool(const TPooledBlock& block);

  std::mutex FLock;
  bool FReserveTried = false;
  std::atomic<std::uintptr_t> FReservedStart{0};  // read without the lock
  std::map<std::uintptr_t, std::size_t> FFreeRanges;  // start → size, coalesced
  std::map<std::uintptr_t, std::size_t> FBlocks;      // start → size
  std::vector<TPooledBlock> FPool;
};

TCodeSpace& CodeSpace() {
  static TCodeSpace space;
  return space;
}

// Below the image normally; above it when the image lies so low (as under valgrind) that there is no room.
void TCodeSpace::ReserveOnce() {
  if (FReserveTried) return;
  FReserveTried = true;
  const auto imageStart = reinterpret_cast<std::uintptr_t>(&__executable_start) & ~(kCodePageSize - 1);
  const auto imageEnd = RoundUpToPages(reinterpret_cast<std::uintptr_t>(&_end));
  const bool below = imageStart >= kLowAddressLimit;
  for (int attempt = 0; attempt < kReservationAttempts; ++attempt) {
    // Each attempt moves one range size further away, in case the nearest spot is taken; the farthest stays
    // well inside the reach of a 32-bit displacement.
    const std::uintptr_t distance = kReservedRangeSize * static_cast<std::uintptr_t>(attempt);
    const std::uintptr_t wanted =
        below ? imageStart - kReservedRangeSize - distance : imageEnd + kHeapRoomAboveImage + distance;
    void* got = ::mmap(reinterpret_cast<void*>(wanted), kReservedRangeSize, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (got == MAP_FAILED) continue;
    // The address is only a hint: anything else is of no use here.
    if (reinterpret_cast<std::uintptr_t>(got) != wanted) {
      ::munmap(got, kReservedRangeSize);
      continue;
    }
    FReservedStart.store(wanted, std::memory_order_release);
    FFreeRanges.emplace(wanted, kReservedRangeSize);
    return;
  }
}

std::uintptr_t TCodeSpace::TakeReservedPages(std::size_t size) {
  for (auto it = FFreeRanges.begin(); it != FFreeRanges.end(); ++it) {
    if (it->second < size) continue;
    const std::uintptr_t start = it->first;
    const std::size_t rest = it->second - size;
    FFreeRanges.erase(it);
    if (rest > 0) FFreeRanges.emplace(start + size, rest);
    return start;
  }
  return 0;
}

void TCodeSpace::ReturnReservedPages(std::uintptr_t start, std::size_t size) {
  auto next = FFreeRanges.lower_bound(start);
  if (next != FFreeRanges.end() && start + size == next->first) {
    size += next->second;
    next = FFreeRanges.erase(next);
  }
  if (next != FFreeRanges.begin()) {
    const auto previous = std::prev(next);
    if (previous->first + previous->second == start) {
      previous->second += size;
      return;
    }
  }
  FFreeRanges.emplace(start, size);
}

std::optional<TCodeSpace::TPooledBlock> TCodeSpace::TakePooled(std::size_t size, bool dual) {
  const auto it = std::find_if(FPool.begin(), FPool.end(), [&](const TPooledBlock& b) {
    return b.Size == size && (b.WriteView != nullptr) == dual;
  });
  if (it == FPool.end()) return std::nullopt;
  const TPooledBlock block = *it;
  FPool.erase(it);
  return block;
}

bool TCodeSpace::Pool(const TPooledBlock& block) {
  if (FPool.size() >= kPooledBlockLimit || block.Size > kPooledBlockSizeLimit) return false;
  FPool.push_back(block);
  return true;
}

void* TCodeSpace::Alloc(std::size_t size) {
  if (size == 0 || size > kReservedRangeSize * 4) throw std::bad_alloc();
  const std::size_t bytes = RoundUpToPages(size);
  std::lock_guard guard(FLock);
  ReserveOnce();
  if (const std::optional<TPooledBlock> pooled = TakePooled(bytes, false)) {
    void* block = reinterpret_cast<void*>(pooled->Start);
    // Writable again (it may have been locked), and as empty as new pages.
    if (::mprotect(block, bytes, PROT_READ | PROT_WRITE) != 0) {
      FPool.push_back(*pooled);
      throw std::bad_alloc();
    }
    std::memset(block, 0, bytes);
    FBlocks.emplace(pooled->Start, bytes);
    return block;
  }
  void* block = nullptr;
  if (const std::uintptr_t start = TakeReservedPages(bytes)) {
    block = ::mmap(reinterpret_cast<void*>(start), bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (block == MAP_FAILED) {
      ReturnReservedPages(start, bytes);
      throw std::bad_alloc();
    }
  } else {
    block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
  }
  FBlocks.emplace(reinterpret_cast<std::uintptr_t>(block), bytes);
  return block;
}

bool TCodeSpace::AllocDual(std::size_t size, TDualExecutable& result) {
  if (size == 0 || size > kReservedRangeSize) throw std::bad_alloc();
  const std::size_t bytes = RoundUpToPages(size);
  {
    std::lock_guard guard(FLock);
    if (const std::optional<TPooledBlock> pooled = TakePooled(bytes, true)) {
      std::memset(pooled->WriteView, 0, bytes);
      FBlocks.emplace(pooled->Start, bytes);
      result.Block = reinterpret_cast<std::uint8_t*>(pooled->Start);
      result.WriteView = pooled->WriteView;
      return true;
    }
  }
  const int file = ::memfd_create("zt-code", MFD_CLOEXEC);
  if (file < 0) return false;
  if (::ftruncate(file, static_cast<off_t>(bytes)) != 0) {
    ::close(file);
    throw std::bad_alloc();
  }
  std::lock_guard guard(FLock);
  ReserveOnce();
  const std::uintptr_t start = TakeReservedPages(bytes);
  if (start == 0) {
    ::close(file);
    return false;
  }
  void* block =
      ::mmap(reinterpret_cast<void*>(start), bytes, PROT_READ | PROT_EXEC, MAP_SHARED | MAP_FIXED, file, 0);
  void* view = block == MAP_FAILED ? MAP_FAILED : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  ::close(file);  // the mappings keep the memory
  if (view == MAP_FAILED) {
    ::mmap(reinterpret_cast<void*>(start), bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED,
           -1, 0);
    ReturnReservedPages(start, bytes);
    throw std::bad_alloc();
  }
  FBlocks.emplace(start, bytes);
  result.Block = static_cast<std::uint8_t*>(block);
  result.WriteView = static_cast<std::uint8_t*>(view);
  return true;
}

bool TCodeSpace::FreeDual(const TDualExecutable& block) {
  std::lock_guard guard(FLock);
  const auto it = FBlocks.find(reinterpret_cast<std::uintptr_t>(block.Block));
  if (it == FBlocks.end()) throw std::invalid_argument("Not a block of executable memory");
  if (!Pool({it->first, it->second, block.WriteView})) return false;
  FBlocks.erase(it);
  return true;
}

void TCodeSpace::Free(void* block) {
  std::lock_guard guard(FLock);
  const auto it = FBlocks.find(reinterpret_cast<std::uintptr_t>(block));
  if (it == FBlocks.end()) throw std::invalid_argument("Not a block of executable memory");
  const auto [start, bytes] = *it;
  if (InReservedRange(block) && Pool({start, bytes, nullptr})) {
    FBlocks.erase(it);
    return;
  }
  if (InReservedRange(block)) {
    // Mapping the pages inaccessible again gives their memory back and keeps the range reserved.
    if (::mmap(block, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0) ==
        MAP_FAILED)
      throw std::system_error(errno, std::system_category(), "Releasing executable memory");
    ReturnReservedPages(start, bytes);
  } else if (::munmap(block, bytes) != 0) {
    throw std::system_error(errno, std::system_category(), "Releasing executable memory");
  }
  FBlocks.erase(it);
}

std::size_t TCodeSpace::SizeOf(const void* block) {
  std::lock_guard guard(FLock);
  const auto it = FBlocks.find(reinterpret_cast<std::uintptr_t>(block));
  if (it == FBlocks.end()) throw std::invalid_argument("Not a block of executable memory");
  return it->second;
}

void Protect(void* start, std::size_t size, int protection) {
  if (::mprotect(start, size, protection) != 0)
    throw std::system_error(errno, std::system_category(), "Changing the protection of executable memory");
}

}  // namespace

void* AllocExecutable(std::size_t size) { return CodeSpace().Alloc(size); }

bool AllocDualExecutable(std::size_t size, TDualExecutable& result) { return CodeSpace().AllocDual(size, result); }

void FreeDualExecutable(const TDualExecutable& block) {
  if (CodeSpace().FreeDual(block)) return;
  if (::munmap(block.WriteView, ExecutableSize(block.Block)) != 0)
    throw std::system_error(errno, std::system_category(), "Releasing executable memory");
  FreeExecutable(block.Block);
}

void FreeExecutable(void* block) { CodeSpace().Free(block); }

std::size_t ExecutableSize(const void* block) { return CodeSpace().SizeOf(block); }

void ProtectExecutable(void* block) { Protect(block, ExecutableSize(block), PROT_READ | PROT_EXEC); }

void UnprotectExecutable(void* block) { Protect(block, ExecutableSize(block), PROT_READ | PROT_WRITE); }

void PatchExecutable(void* target, const void* bytes, std::size_t size) {
  if (size == 0) return;
  const auto address = reinterpret_cast<std::uintptr_t>(target);
  const std::uintptr_t first = address & ~(kCodePageSize - 1);
  const std::size_t span = RoundUpToPages(address + size) - first;
  Protect(reinterpret_cast<void*>(first), span, PROT_READ | PROT_WRITE);
  std::memcpy(target, bytes, size);
  Protect(reinterpret_cast<void*>(first), span, PROT_READ | PROT_EXEC);
}

bool IsInReservedCodeRange(const void* address) { return CodeSpace().InReservedRange(address); }

}  // namespace zt::platform
