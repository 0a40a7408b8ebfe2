#pragma once
// Memory for machine code generated at run time. Blocks are whole pages taken from one address range reserved
// next to the program's own code, so that a 32-bit relative call reaches the program's run-time routines;
// when that range is used up or could not be reserved, blocks come from anywhere (callers then reach far
// targets through long-jump stubs). A block is writable while it is assembled and becomes read+execute when it
// is locked: never writable and executable at once. Safe from any thread.

#include <cstddef>
#include <cstdint>
#include <system_error>

namespace zt::platform {

inline constexpr std::size_t kCodePageSize = 4096;

// A block of at least Size bytes (rounded up to whole pages), zero-filled, readable and writable. Raises
// std::bad_alloc when the system has no memory for it.
void* AllocExecutable(std::size_t size);
// Releases a block from AllocExecutable; its pages go back to the reserved range, or a few small blocks stay
// mapped (as they were: read+write or read+execute) for the next blocks of their size, which get them writable and
// zero-filled. Raises std::system_error when the system refuses, or std::invalid_argument for an address that is
// not a block.
void FreeExecutable(void* block);
// The size of a block in bytes (whole pages).
std::size_t ExecutableSize(const void* block);

// A block whose memory has a second view for writing: the block itself is read+execute from the start and the
// write view read+write, so code can be rewritten and run again and again without changing any protection, and
// no address is ever writable and executable. Such blocks lie only in the range reserved next to the program.
struct TDualExecutable {
  std::uint8_t* Block = nullptr;
  std::uint8_t* WriteView = nullptr;
};
// False when there is no reserved range left or the system offers no memory files; raises std::bad_alloc when it
// has no memory.
bool AllocDualExecutable(std::size_t size, TDualExecutable& result);
// Releases both views, or keeps them (as the blocks of AllocExecutable) for the next dual block of the size;
// ExecutableSize answers for the block.
void FreeDualExecutable(const TDualExecutable& block);

// Makes a block read+execute (locking) or read+write again (to reuse its memory after a reset).
void ProtectExecutable(void* block);
void UnprotectExecutable(void* block);

// Changes Size bytes of a locked block at Target: the pages concerned are writable only for the copy. The code
// there must not be running.
void PatchExecutable(void* target, const void* bytes, std::size_t size);

// True when Address lies in the range reserved next to the program's code.
bool IsInReservedCodeRange(const void* address);

}  // namespace zt::platform
