#pragma once
// Test helper: runs a body in a forked child, so that a test can change process-wide state (limits, user) or
// act as a second running instance without disturbing the test process.

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace zt::test {

constexpr uid_t kUnprivilegedUser = 65534;  // "nobody": permission checks apply to it, unlike to root

// Starts Body in a child and returns its process id (-1 when fork fails). The child's exit status is the body's
// result (3 when it throws). With Unprivileged the child first gives up root (when it has it), so that read-only
// folders really are read-only to it.
inline pid_t StartChild(const std::function<int()>& body, bool unprivileged = false) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  int result = 3;
  try {
    if (unprivileged && ::geteuid() == 0 &&
        (::setgid(kUnprivilegedUser) != 0 || ::setuid(kUnprivilegedUser) != 0))
      ::_exit(2);
    result = body();
  } catch (...) {
  }
  ::_exit(result);
}

// The child's result, or -1 when it did not exit normally.
inline int WaitForChild(pid_t child) {
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

inline int RunInChild(const std::function<int()>& body, bool unprivileged = false) {
  return WaitForChild(StartChild(body, unprivileged));
}

}  // namespace zt::test
