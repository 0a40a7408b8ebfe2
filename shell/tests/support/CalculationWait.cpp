/*
 * Keeps the windows alive during a wait by processing events for up to 20 ms at each pause; an
 * empty condition means the fractal's own finished state.
 */
#include "shell/tests/support/CalculationWait.h"

#include <QCoreApplication>

#include "document/Fractal.h"
#include "document/tests/support/ProgressWait.h"

namespace zt::test {

bool WaitForCalculation(TCustomFractal& fractal, const std::function<bool()>& done) {
  testing::TProgressWait wait;
  wait.Pause = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); };
  return testing::WaitWhileCalculating(fractal, done ? done : [&fractal] { return fractal.Finished(); }, wait);
}

}  // namespace zt::test
