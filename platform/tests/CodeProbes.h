#pragma once
// Test helpers for generated code: native routines that generated code calls to see whether exceptions and
// backtraces pass through its frames, and a thread with a small stack for runaway recursions.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include <pthread.h>
#include <unwind.h>

#include "platform/CallingConvention.h"

namespace zt::test {

class EFromHelper : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr char kHelperMessage[] = "thrown below generated code";

inline void ZT_MSABI ThrowingHelper() { throw EFromHelper(kHelperMessage); }

// The instruction addresses of the last BacktraceHelper call, innermost first.
inline std::vector<std::uintptr_t>& WalkedFrames() {
  static std::vector<std::uintptr_t> frames;
  return frames;
}

inline void ZT_MSABI BacktraceHelper() {
  WalkedFrames().clear();
  _Unwind_Backtrace(
      [](_Unwind_Context* context, void*) {
        WalkedFrames().push_back(_Unwind_GetIP(context));
        return _URC_NO_REASON;
      },
      nullptr);
}

// How many walked frames return into [Start, Start + Size].
inline std::size_t FramesWithin(const void* start, std::size_t size) {
  const auto first = reinterpret_cast<std::uintptr_t>(start);
  std::size_t count = 0;
  for (std::uintptr_t ip : WalkedFrames()) count += ip > first && ip <= first + size;
  return count;
}

// Runs Body on a new thread whose stack has StackSize bytes and waits for it.
inline void RunOnSmallStack(std::size_t stackSize, const std::function<void()>& body) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackSize);
  pthread_t thread;
  auto start = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  if (pthread_create(&thread, &attributes, start, const_cast<std::function<void()>*>(&body)) == 0)
    pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

}  // namespace zt::test
