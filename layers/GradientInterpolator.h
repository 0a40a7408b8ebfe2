#pragma once
// TGradientInterpolator: the gradient evaluated in floating point, with the curves of its colour table but without
// the table's quantization; layer images in the float formats and the gradient functions of compiled code use it.
// Initialize takes a snapshot of the gradient's segments; later edits need a new Initialize.
//
// Owned by the layer image. Initialize runs before a calculation on the thread that prepares it; IndexToColor only
// reads and is called from every calculation thread at once.

#include <vector>

#include "foundation/Color.h"
#include "layers/Gradient.h"

namespace zt {

// One segment of the colour curve: its start as a gradient index (position / 400), and per channel the
// coefficients of the polynomial in the distance from the start, in index units, giving 0..1.
struct TGradientInterpolatorColor {
  float Index = 0;
  TGradientCoefficients Red{}, Green{}, Blue{};
};

struct TGradientInterpolatorOpacity {
  float Index = 0;
  TGradientCoefficients Opacity{};
};

class TGradientInterpolator {
 public:
  // Black and opaque until Initialize.
  TGradientInterpolator();

  void Initialize(const TGradient& gradient);
  // The colour at Index (wrapped into 0..1; negative, NaN and indices from 1,000,000,000 on evaluate at 0).
  TFloatColor IndexToColor(float index) const;

 private:
  // Element k (from 1) is segment k - 1; element 0 repeats the last one an index lower, for indices before the
  // first node. Sorted by Index.
  std::vector<TGradientInterpolatorColor> FColor;
  std::vector<TGradientInterpolatorOpacity> FOpacity;
};

}  // namespace zt
