/*
 * A polling loop alternates between asking for completion, comparing the progress with the last
 * value seen, and pausing. The document variant feeds the fractal timer's progress into that same
 * loop.
 */
#include "document/tests/support/ProgressWait.h"

#include <cstdio>
#include <thread>

#include "document/Fractal.h"
#include "engine/calculation/FractalTimer.h"

namespace zt::testing {

bool WaitWhileProgressing(const std::function<bool()>& done, const std::function<double()>& progress,
                          const TProgressWait& wait) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  Clock::time_point moved = start;
  double seen = progress();
  while (!done()) {
    const Clock::time_point now = Clock::now();
    // Any difference counts as life, a fall included, and restarts the still period. With the
    // default limits, progress stuck since minute 3 is given up just after minute 4.
    if (const double current = progress(); current != seen) {
      seen = current;
      moved = now;
    } else if (now - moved > wait.StillLimit || now - start > wait.Cap) {
      const auto milliseconds = [](Clock::duration d) {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
      };
      std::fprintf(stderr, "Given up waiting at a progress of %g, which stood still for %lld ms (%lld ms in all).\n",
                   seen, milliseconds(now - moved), milliseconds(now - start));
      // The work may have completed since the loop's test, so the last word is a fresh look, even
      // though the message is already printed.
      return done();
    }
    if (wait.Pause)
      wait.Pause();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool WaitWhileCalculating(TCustomFractal& fractal, const std::function<bool()>& done, const TProgressWait& wait) {
  return WaitWhileProgressing(done, [&fractal] { return fractal.Timer().Progress(); }, wait);
}

}  // namespace zt::testing
