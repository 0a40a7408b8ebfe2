#pragma once
// The system's view of threads: kernel thread identifiers and per-thread nice values. Linux keeps the nice
// value per thread, so a thread's scheduling priority can be read and changed by its identifier.

#include <cstdint>
#include <optional>

namespace zt::platform {

// The kernel identifier of the calling thread.
std::uint32_t CurrentThreadId();
// True on the process's main thread (whose identifier is the process identifier).
bool IsMainThread();

// The nice value of the thread, or nothing when the thread no longer exists.
std::optional<int> ThreadNiceValue(std::uint32_t threadId);
// Sets the nice value of the thread. Returns false when the system refuses (raising a priority needs a
// privilege most users lack); callers treat priorities as hints.
bool SetThreadNiceValue(std::uint32_t threadId, int niceValue);

}  // namespace zt::platform
