#pragma once
// Blocks for per-pixel data records and image buffers that generated code reaches with aligned SSE
// instructions, and the bit and size routines that go with them. Safe on any thread.
//
// A block of AllocData sits in a larger allocation: a 16-byte signature ("KQLRGBLK" in UTF-16 while alive,
// zeros once freed) marks live and freed blocks for inspection, then the requested size; the 8 bytes before the
// data hold the allocation's start.

#include <cstddef>
#include <cstdint>

namespace zt {

// Blocks up to this size come from the heap; larger ones are fresh virtual memory.
constexpr std::uint64_t kHeapBlockLimit = 65536;
constexpr std::size_t kDataAlignment = 16;

// A zero-filled block of size bytes at a 16-byte aligned address; nil for size 0. Raises std::bad_alloc when the
// memory cannot be had.
void* AllocData(std::uint64_t size);
// Frees a block of AllocData; nil does nothing. Raises std::system_error when virtual memory cannot be released.
void FreeData(void* p);

// The first address at or after p that is a multiple of alignment (a power of two).
void* AlignPointer(void* p, std::size_t alignment);

// The smallest multiple of a power-of-two multiple at or above value, for non-negative results; the top bit of
// the result is always clear.
std::int32_t RoundUpToMultiple(std::int32_t value, std::int32_t multiple);
std::int64_t RoundUpToMultiple64(std::int64_t value, std::int64_t multiple);

// True with exponent = n when value is 2^n for n from 0 to 30; false with exponent 0 otherwise.
bool ExactLog2(std::int32_t value, int& exponent);

}  // namespace zt
