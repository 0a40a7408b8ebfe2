#include "platform/SystemThread.h"

#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace zt::platform {

std::uint32_t CurrentThreadId() { return static_cast<std::uint32_t>(::gettid()); }

bool IsMainThread() { return ::gettid() == ::getpid(); }

std::optional<int> ThreadNiceValue(std::uint32_t threadId) {
  // -1 is also a valid nice value: only errno tells a failure.
  errno = 0;
  const int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(threadId));
  if (value == -1 && errno != 0) return std::nullopt;
  return value;
}

bool SetThreadNiceValue(std::uint32_t threadId, int niceValue) {
  return ::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), niceValue) == 0;
}

}  // namespace zt::platform
