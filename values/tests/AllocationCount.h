#pragma once
// Counts the allocations each thread makes, so that a test can show that a calculation makes none. A test program
// counts when it links AllocationCount.cpp, which replaces the global operator new and delete; the count is kept
// per thread because other suites of the program may allocate on threads of their own.

#include <cstddef>

namespace zt::test {

// How many allocations this thread has made so far.
std::size_t AllocationsOnThisThread();

}  // namespace zt::test
