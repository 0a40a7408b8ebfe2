#include "document/tests/support/TestFractal.h"

#include <chrono>
#include <thread>

namespace zt::testing {

bool WaitForFinished(TCustomFractal& fractal) {
  using namespace std::chrono_literals;
  for (auto waited = 0ms; waited < 60s; waited += 5ms) {
    if (fractal.Finished()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

void ShowMandelbrot(TLayer& layer, std::int32_t maxIter) {
  layer.BeginUpdate();
  layer.Formula().LoadMandelbrot();
  layer.Formula().PerCheck().SetValue(pcNone);
  layer.Formula().MaxIter().SetValue(maxIter);
  layer.Method().SetValue(fmLinear);
  layer.Mapping().Center().SetValue("-0.75", "0");
  layer.Mapping().Magnification().SetValue("1.2");
  layer.EndUpdate();
}

}  // namespace zt::testing
