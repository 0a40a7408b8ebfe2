#include "platform/ExecutionState.h"

#include <atomic>

namespace zt::platform {

namespace {
std::atomic<bool> Required{false};
}

void SetSystemRequired(bool required) { Required.store(required, std::memory_order_relaxed); }

bool SystemRequired() { return Required.load(std::memory_order_relaxed); }

}  // namespace zt::platform
