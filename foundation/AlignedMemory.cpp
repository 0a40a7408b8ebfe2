/*
 * Hands out zero-filled, 16-byte aligned blocks and does power-of-two arithmetic on addresses and
 * sizes. AllocData takes memory from calloc or mmap, depending on the requested size, and records
 * that size and the allocation's start ahead of the data. FreeData gets only the data pointer,
 * reads both values back through HeaderOf and repeats the size test to choose free or munmap.
 */
#include "foundation/AlignedMemory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include <sys/mman.h>

namespace zt {

namespace {

constexpr char16_t kSignature[8] = {u'K', u'Q', u'L', u'R', u'G', u'B', u'L', u'K'};
constexpr std::size_t kSignatureBytes = sizeof kSignature;  // 16
constexpr std::size_t kSizeOffset = 16;
constexpr std::size_t kFirstDataOffset = 32;  // data starts at the first 16-byte boundary from here
// A start on a 16-byte boundary puts the data at offset 32 and the worst start puts it at 47, so
// size + 48 bytes hold the block either way.
constexpr std::uint64_t kOverhead = 48;       // room for the header and the alignment, whatever the start

struct TBlockHeader {
  std::uint8_t* start;
  std::uint64_t size;
};

TBlockHeader HeaderOf(void* p) {
  std::uint8_t* start;
  std::memcpy(&start, static_cast<std::uint8_t*>(p) - sizeof start, sizeof start);
  std::uint64_t size;
  std::memcpy(&size, start + kSizeOffset, sizeof size);
  return {start, size};
}

}  // namespace

void* AllocData(std::uint64_t size) {
  if (size == 0) return nullptr;
  if (size > SIZE_MAX - kOverhead) throw std::bad_alloc();
  const std::size_t total = static_cast<std::size_t>(size + kOverhead);
  std::uint8_t* start;
  if (size <= kHeapBlockLimit) {
    start = static_cast<std::uint8_t*>(std::calloc(1, total));
    if (start == nullptr) throw std::bad_alloc();
  } else {
    void* mapped = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    start = static_cast<std::uint8_t*>(mapped);
  }
  std::memcpy(start, kSignature, kSignatureBytes);
  std::memcpy(start + kSizeOffset, &size, sizeof size);
  auto* data = static_cast<std::uint8_t*>(AlignPointer(start + kFirstDataOffset, kDataAlignment));
  std::memcpy(data - sizeof start, &start, sizeof start);
  return data;
}

void FreeData(void* p) {
  if (p == nullptr) return;
  const TBlockHeader header = HeaderOf(p);
  std::memset(header.start, 0, kSignatureBytes);
  // Compares the requested size, as AllocData does; with the total instead, a block of 65536 bytes
  // from calloc would go to munmap.
  if (header.size <= kHeapBlockLimit) {
    std::free(header.start);
  } else if (::munmap(header.start, static_cast<std::size_t>(header.size + kOverhead)) != 0) {
    throw std::system_error(errno, std::system_category(), "Cannot release memory");
  }
}

void* AlignPointer(void* p, std::size_t alignment) {
  const auto address = reinterpret_cast<std::uintptr_t>(p);
  // With alignment 16, 0x1009 + 15 = 0x1018, and clearing the low four bits gives 0x1010; an
  // aligned address stays as it is.
  return reinterpret_cast<void*>((address + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1));
}

std::int32_t RoundUpToMultiple(std::int32_t value, std::int32_t multiple) {
  const auto v = static_cast<std::uint32_t>(value);
  const auto m = static_cast<std::uint32_t>(multiple);
  // For m = 16 the mask is 0x7FFFFFF0, which clears the low bits and the top bit together: 37
  // gives 52 and then 48. A value too close to the 32-bit limit, such as 0x7FFFFFFF, gives 0.
  return static_cast<std::int32_t>((v + m - 1) & (0x80000000u - m));
}

std::int64_t RoundUpToMultiple64(std::int64_t value, std::int64_t multiple) {
  const auto v = static_cast<std::uint64_t>(value);
  const auto m = static_cast<std::uint64_t>(multiple);
  return static_cast<std::int64_t>((v + m - 1) & (0x8000000000000000u - m));
}

bool ExactLog2(std::int32_t value, int& exponent) {
  exponent = 0;
  constexpr int kLargestExponent = 30;
  // value & (value - 1) removes the lowest set bit, so only a power of two leaves 0: 64 passes, 40
  // leaves 32.
  if (value <= 0 || (value & (value - 1)) != 0) return false;
  const int n = __builtin_ctz(static_cast<unsigned>(value));
  if (n > kLargestExponent) return false;
  exponent = n;
  return true;
}

}  // namespace zt
