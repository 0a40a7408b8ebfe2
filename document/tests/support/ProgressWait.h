#pragma once
// Waits for work whose time grows with the machine's load: they go on for as long as the work gets on (its progress
// changes) and give up once it stood still for a while, or after a generous time in all.

#include <chrono>
#include <functional>

namespace zt {
class TCustomFractal;
}

namespace zt::testing {

struct TProgressWait {
  // Given up once the progress has stood still this long...
  std::chrono::milliseconds StillLimit = std::chrono::minutes(1);
  // ...or after this long in all.
  std::chrono::milliseconds Cap = std::chrono::minutes(20);
  // Waits a moment between two looks; a short sleep when empty (tests with windows process events in it).
  std::function<void()> Pause;
};

// Waits until Done holds, for as long as Progress changes; false (with a message on the standard error saying where
// it stood) when Done never came.
bool WaitWhileProgressing(const std::function<bool()>& done, const std::function<double()>& progress,
                          const TProgressWait& wait = {});

// Waits until Done holds, for as long as the document's calculation gets on (its timer's progress moves).
bool WaitWhileCalculating(TCustomFractal& fractal, const std::function<bool()>& done, const TProgressWait& wait = {});

}  // namespace zt::testing
