/*
 * Keeps the latest request in an atomic flag and passes each one, repeats included, to a single
 * replaceable hook.
 */
#include "platform/ExecutionState.h"

#include <atomic>
#include <utility>

namespace zt::platform {

namespace {
std::atomic<bool> Required{false};

std::function<void(bool)>& Hook() {
  static std::function<void(bool)> hook;
  return hook;
}
}  // namespace

void SetSystemRequired(bool required) {
  // Stored first, so a hook that calls SystemRequired sees the new value.
  Required.store(required, std::memory_order_relaxed);
  if (Hook()) Hook()(required);
}

bool SystemRequired() { return Required.load(std::memory_order_relaxed); }

void SetSystemRequiredHook(std::function<void(bool required)> hook) { Hook() = std::move(hook); }

}  // namespace zt::platform
