/*
 * Finished is polled through the progress-aware wait, and a layer is set to a fixed, known view.
 */
#include "document/tests/support/TestFractal.h"

#include "document/tests/support/ProgressWait.h"

namespace zt::testing {

bool WaitForFinished(TCustomFractal& fractal) {
  return WaitWhileCalculating(fractal, [&fractal] { return fractal.Finished(); });
}

void ShowMandelbrot(TLayer& layer, std::int32_t maxIter) {
  layer.BeginUpdate();
  layer.Formula().LoadMandelbrot();
  layer.Formula().PerCheck().SetValue(pcNone);
  layer.Formula().MaxIter().SetValue(maxIter);
  layer.Method().SetValue(fmLinear);
  // The set spans about -2 to 0.47 on the real axis, so this centre puts it near mid-picture.
  layer.Mapping().Center().SetValue("-0.75", "0");
  layer.Mapping().Magnification().SetValue("1.2");
  layer.EndUpdate();
}

}  // namespace zt::testing
