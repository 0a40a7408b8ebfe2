#pragma once
// TScopeExit runs a clean-up when the scope that holds it ends, on every path: the RAII form of
// "try { work } catch (...) { clean up; throw; } clean up". Release dismisses it, for a clean-up that only a failure
// needs (the work's last step calls Release).
//
// One rule for a clean-up that raises: while an exception already leaves the scope, the clean-up's error is dropped
// and the first error is the one the caller sees; otherwise the clean-up's error leaves the scope.
//
//   TScopeExit restore([&] { FLoading = false; });

#include <exception>
#include <utility>

namespace zt {

// Runs CleanUp at the end of a scope that began while Exceptions exceptions were in flight, by the rule above.
template <class TCleanUp>
void RunAtScopeEnd(int exceptions, TCleanUp& cleanUp) {
  if (std::uncaught_exceptions() <= exceptions) {
    cleanUp();
    return;
  }
  try {
    cleanUp();
  } catch (...) {
    // The error that is already leaving the scope wins.
  }
}

template <class TCleanUp>
class [[nodiscard]] TScopeExit {
 public:
  explicit TScopeExit(TCleanUp cleanUp) : FCleanUp(std::move(cleanUp)) {}
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;
  ~TScopeExit() noexcept(false) {
    if (FArmed) RunAtScopeEnd(FExceptions, FCleanUp);
  }

  // The clean-up does not run.
  void Release() noexcept { FArmed = false; }

 private:
  TCleanUp FCleanUp;
  int FExceptions = std::uncaught_exceptions();
  bool FArmed = true;
};

}  // namespace zt
