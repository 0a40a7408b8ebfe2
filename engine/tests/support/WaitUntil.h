#pragma once
// Waiting in tests for what other threads bring about.

#include <chrono>
#include <functional>
#include <thread>

namespace zt::testing {

// Waits for Condition; a generous limit only keeps a broken test from hanging.
inline bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace zt::testing
