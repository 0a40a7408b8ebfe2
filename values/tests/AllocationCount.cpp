#include "values/tests/AllocationCount.h"

#include <cstdlib>
#include <new>

namespace {
thread_local std::size_t AllocationCount = 0;
}  // namespace

std::size_t zt::test::AllocationsOnThisThread() { return AllocationCount; }

void* operator new(std::size_t size) {
  ++AllocationCount;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// Every form that frees with the replaced delete must allocate here too (the standard library asks for nothrow).
// The deletes stay out of line: inlined into the standard containers, the optimiser takes free() for a mismatch.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++AllocationCount;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
__attribute__((noinline)) void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
__attribute__((noinline)) void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
__attribute__((noinline)) void operator delete(void* memory) noexcept { std::free(memory); }
__attribute__((noinline)) void operator delete[](void* memory) noexcept { std::free(memory); }
__attribute__((noinline)) void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
__attribute__((noinline)) void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
