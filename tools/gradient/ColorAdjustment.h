#pragma once
// The colour arithmetic of the Adjust dialog: a red/green/blue balance, a hue/saturation/luminance shift, contrast,
// brightness and gamma applied to one colour, in integer steps (divisions truncate toward zero) except for gamma,
// which is computed in double and rounded half to even. Pure functions; any thread.

#include "foundation/Color.h"

namespace zt {

// The positions of the dialog's track bars.
struct TColorAdjustment {
  static constexpr int kNeutralGamma = 50;

  // -100..100 each.
  int Red = 0;
  int Green = 0;
  int Blue = 0;
  // The balance keeps the luminosity: the mean of the three is taken off each.
  bool PreserveLuminosity = false;
  // -180..180.
  int Hue = 0;
  // -100..100 each.
  int Saturation = 0;
  int Luminance = 0;
  int Contrast = 0;
  int Brightness = 0;
  // 0..100: gamma 0.1 at 0, 1 at 50, 10 at 100.
  int Gamma = kNeutralGamma;
};

// The colour adjusted; its alpha is kept unless the hue, saturation or luminance change, which make it opaque.
TRGBAColor AdjustColor(TRGBAColor color, const TColorAdjustment& adjustment);

// The gamma of a track bar position, and the position of a gamma value (0..100; values below 0.1 give 0).
double GammaOfPosition(int position);
int GammaPosition(double gamma);

}  // namespace zt
