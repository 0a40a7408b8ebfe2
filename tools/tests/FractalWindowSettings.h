#pragma once
// Fractal windows of the tests: small pictures of a fixed size, no animation bar.

#include "controls/settings/UIConfigManager.h"
#include "controls/settings/UIConfiguration.h"

namespace zt::test {

// New fractal windows open on a Width x Height picture that keeps its size as the window changes.
inline void UseFixedFractalWindows(int width, int height) {
  TFractalUIConfiguration& settings = UIConfigManager()->Fractal();
  settings.SetDefaultWidth(width);
  settings.SetDefaultHeight(height);
  settings.SetResizeWithWindow(false);
  settings.SetShowAnimationBar(false);
}

}  // namespace zt::test
