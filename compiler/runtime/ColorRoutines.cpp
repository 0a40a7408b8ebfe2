/*
 * Computes colours for generated code, one pair of operands per call, and writes the result
 * through a pointer. The per-channel modes pass a small rule to MergeChannels, which widens to
 * double, applies it and narrows again. The hue, saturation and lightness modes split the colours,
 * pick or combine components and rebuild red, green and blue through JoinHSL. The extern "C"
 * functions at the end give the same conversions, and the gradient lookup, unmangled names. No
 * routine keeps state between calls.
 */
#include "compiler/runtime/ColorRoutines.h"

#include <algorithm>
#include <cmath>

namespace zt {

namespace {

struct THSL {
  float H, S, L;
};

// Alpha is not part of the split, so callers hand it to JoinHSL separately.
THSL SplitHSL(const TFloatColor& c) {
  THSL hsl;
  FloatRGBToHSL(c.R, c.G, c.B, hsl.H, hsl.S, hsl.L);
  return hsl;
}

void JoinHSL(float h, float s, float l, float alpha, TFloatColor* result) {
  float r, g, b;
  FloatHSLToRGB(h, s, l, r, g, b);
  *result = {r, g, b, alpha};
}

// Applies a channel rule (in double) to red, green and blue; the result takes B's alpha.
template <typename Rule>
void MergeChannels(const TFloatColor* a, const TFloatColor* b, TFloatColor* result, Rule rule) {
  // Both operands are read in full before anything is stored, so result may be the address of a or
  // b.
  const TFloatColor x = *a, y = *b;
  // The rule's value is rounded to single once, at the end. Nothing is clamped here; a rule that
  // needs limits applies them itself.
  result->R = static_cast<float>(rule(double{x.R}, double{y.R}));
  result->G = static_cast<float>(rule(double{x.G}, double{y.G}));
  result->B = static_cast<float>(rule(double{x.B}, double{y.B}));
  result->A = y.A;
}

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

// Unlike MergeAddition this adds alpha too and sets no upper limit: 0.75 + 0.5 gives 1.25.
ZT_MSABI void ColorAdd(const TFloatColor* a, const TFloatColor* b, TFloatColor* result) {
  const TFloatColor x = *a, y = *b;
  *result = {static_cast<float>(double{x.R} + y.R), static_cast<float>(double{x.G} + y.G),
             static_cast<float>(double{x.B} + y.B), static_cast<float>(double{x.A} + y.A)};
}

// Negative channels are kept, where MergeSubtraction stops at 0.
ZT_MSABI void ColorSub(const TFloatColor* a, const TFloatColor* b, TFloatColor* result) {
  const TFloatColor x = *a, y = *b;
  *result = {static_cast<float>(double{x.R} - y.R), static_cast<float>(double{x.G} - y.G),
             static_cast<float>(double{x.B} - y.B), static_cast<float>(double{x.A} - y.A)};
}

ZT_MSABI void MergeNormal(const TFloatColor*, const TFloatColor* b, TFloatColor* result) { *result = *b; }

ZT_MSABI void MergeMultiply(const TFloatColor* a, const TFloatColor* b, TFloatColor* result) {
  MergeChannels(a, b, result, [](double x, double y) { return x * y; });
}

// Multiplies the distances from 1: two channels of 0.5 give 1 - 0.5 * 0.5 = 0.75.
ZT_MSABI void MergeScreen(const TFloatColor* a, const TFloatColor* b, TFloatColor* result) {
  MergeChannels(a, b, result, [](double x, double y) { return 1 - (1 - x) * (1 - y); });
}

// Overlay decides on the colour underneath, hard and soft light on the one laid on top.
ZT_MSABI void MergeOverlay(const TFloatColor* a, const TFloatColor* b, TFloatColor* result) {
  // The two branches meet at x = 0.5, where both give y. With y = 0.5 the colour underneath comes
  // through unchanged: x = 0.25 gives 0.25 and x = 0.75 gives 0.75.
  MergeChannels(a, b, result, [](double x, double y) { return x < 0.5 ? 2 * x * y : 1 - 2 * (1 - y) * (1 - x); });
}

ZT_MSABI void MergeSoftLight(const TFloatColor* a, const TFloatColor* b, TFloatColor* result) {
  // With x = 0.5, y = 0.25 darkens to 0.75 * 0.5 = 0.375 and y = 0.75 lightens to 1 - 0.75 * 0.5 =
  // 0.625. Both branches give x at y = 0.5, so there is no jump.
  MergeChannels(a, b, result, [](double x, double y) { return y < 0.5 ? (y + 0.5) * x : 1 - (1.5 - y) * (1 - x); });
}

ZT_MSABI void MergeHardLight(const TFloatColor* a, const TFloatColor* b, TFloatColor* result) {
  // The overlay rule with the test moved to y: x = 0.75 and y = 0.25 give 2 * 0.75 * 0.25 = 0.375.
  MergeChannels(a, b, result, [](double x, double y) { return y < 0.5 ? 2 * x * y : 1 - 2 * (1 - y) * (1 - x); });
}

ZT_MSABI void MergeDarken(const TFloatColor* a, const TFloatColor* b, TFloatColor* result) {
  // Chosen for each channel separately, so the result can mix channels of both colours. If either
  // value is a NaN the comparison fails and x is taken.
  MergeChannels(a, b, result, [](double x, double y) { return x > y ? y : x; });
}

ZT_MSABI void MergeLighten(const TFloatColor* a, const TFloatColor* b, TFloatColor* result) {
  MergeChannels(a, b, result, [](double x, double y) { return y > x ? y : x; });
}

ZT_MSABI void MergeDifference(const TFloatColor* a, const TFloatColor* b, TFloatColor* result) {
  MergeChannels(a, b, result, [](double x, double y) { return std::fabs(y - x); });
}

ZT_MSABI void MergeAddition(const TFloatColor* a, const TFloatColor* b, TFloatColor* result) {
  // Limited only from above; negative inputs can still give a negative sum.
  MergeChannels(a, b, result, [](double x, double y) { return std::min(x + y, 1.0); });
}

ZT_MSABI void MergeSubtraction(const TFloatColor* a, const TFloatColor* b, TFloatColor* result) {
  // Limited only from below: 0.25 - 0.75 gives 0, not -0.5.
  MergeChannels(a, b, result, [](double x, double y) { return std::max(x - y, 0.0); });
}

// Hue from the top colour, saturation and lightness from the one underneath.
ZT_MSABI void MergeHue(const TFloatColor* a, const TFloatColor* b, TFloatColor* result) {
  const TFloatColor x = *a, y = *b;
  float s, l;
  FloatRGBToSatLum(x.R, x.G, x.B, s, l);
  JoinHSL(FloatRGBToHue(y.R, y.G, y.B), s, l, y.A, result);
}

// Saturation from the top colour, hue and lightness from the one underneath.
ZT_MSABI void MergeSaturation(const TFloatColor* a, const TFloatColor* b, TFloatColor* result) {
  const TFloatColor x = *a, y = *b;
  const THSL under = SplitHSL(x);
  float s, l;
  FloatRGBToSatLum(y.R, y.G, y.B, s, l);
  JoinHSL(under.H, s, under.L, y.A, result);
}

ZT_MSABI void MergeColor(const TFloatColor* a, const TFloatColor* b, TFloatColor* result) {
  const TFloatColor x = *a, y = *b;
  const THSL top = SplitHSL(y);
  // Hue and saturation come from the top; s is only filled because the helper returns both values,
  // and just l is used.
  float s, l;
  FloatRGBToSatLum(x.R, x.G, x.B, s, l);
  JoinHSL(top.H, top.S, l, y.A, result);
}

// The counterpart of MergeColor: only the lightness comes from the top colour.
ZT_MSABI void MergeLuminance(const TFloatColor* a, const TFloatColor* b, TFloatColor* result) {
  const TFloatColor x = *a, y = *b;
  const THSL under = SplitHSL(x);
  float s, l;
  FloatRGBToSatLum(y.R, y.G, y.B, s, l);
  JoinHSL(under.H, under.S, l, y.A, result);
}

ZT_MSABI void MergeHSLAddition(const TFloatColor* a, const TFloatColor* b, TFloatColor* result) {
  const TFloatColor x = *a, y = *b;
  const THSL under = SplitHSL(x), top = SplitHSL(y);
  double h = double{under.H} + top.H;
  // Hue is a circle of length 6, so 4.5 + 3 = 7.5 becomes 1.5. One subtraction is enough because
  // two hues of at most 6 add up to at most 12.
  if (h >= 6) h -= 6;
  // The offset makes 0.5 on top neutral: 0.75 and 0.5 give 0.75. Lower values reduce and higher
  // ones raise, so the sum can leave 0..1 and is clamped; 0.25 and 0.125 give -0.125, stored as 0.
  const double s = Clamp01(double{under.S} + top.S - 0.5);
  const double l = Clamp01(double{under.L} + top.L - 0.5);
  JoinHSL(static_cast<float>(h), static_cast<float>(s), static_cast<float>(l), y.A, result);
}

// Replaces one channel of the colour underneath, but alpha still comes from the top, as in the
// other modes.
ZT_MSABI void MergeRed(const TFloatColor* a, const TFloatColor* b, TFloatColor* result) {
  const TFloatColor x = *a, y = *b;
  *result = {y.R, x.G, x.B, y.A};
}

ZT_MSABI void MergeGreen(const TFloatColor* a, const TFloatColor* b, TFloatColor* result) {
  const TFloatColor x = *a, y = *b;
  *result = {x.R, y.G, x.B, y.A};
}

ZT_MSABI void MergeBlue(const TFloatColor* a, const TFloatColor* b, TFloatColor* result) {
  const TFloatColor x = *a, y = *b;
  *result = {x.R, x.G, y.B, y.A};
}

}  // namespace zt

extern "C" {

// Alpha bypasses the conversion and is passed through as given.
ZT_MSABI void zt_ColorFromHSLA(const float* hsla, zt::TFloatColor* result) {
  float r, g, b;
  zt::FloatHSLToRGB(hsla[0], hsla[1], hsla[2], r, g, b);
  *result = {r, g, b, hsla[3]};
}

ZT_MSABI void zt_ColorHue(const zt::TFloatColor* color, float* hue) { *hue = zt::FloatRGBToHue(color->R, color->G, color->B); }

ZT_MSABI void zt_ColorSatLum(const zt::TFloatColor* color, float* satLum) {
  zt::FloatRGBToSatLum(color->R, color->G, color->B, satLum[0], satLum[1]);
}

// Uses the mapper's variant that runs under the control words already set by generated code. The
// mapper is called without a test, so it must not be null.
ZT_MSABI void zt_GradientColorFromCode(zt::IGradientMapper* mapper, const float* index, zt::TFloatColor* result) {
  *result = mapper->IndexToColor_FromCode(*index);
}

}
