#pragma once
// The colour routines of generated code that run as ordinary functions: addition and subtraction, the nineteen
// merge modes, and the host helpers that the x87 colour routines call (HSL conversion, hue, saturation and
// lightness, gradients). Every one follows the Windows x64 convention; colours come and go by address.

#include "foundation/Color.h"
#include "platform/CallingConvention.h"

namespace zt {

// What the colour routines need of a coloring's gradient mapper; the record's InsideMapper and OutsideMapper
// point to one.
class IGradientMapper {
 public:
  // The colour of an index, for generated code: runs under the record's control words and leaves the x87
  // control word and MXCSR as they are; raises nothing.
  virtual TFloatColor IndexToColor_FromCode(float index) = 0;
  // The same colour with the caller's floating-point control words saved and restored around the transfer.
  virtual TFloatColor IndexToColor(float index) = 0;

 protected:
  ~IGradientMapper() = default;
};

// A := A + B and A - B in all four channels, in double; results stored as singles.
using TColorOperation = void(ZT_MSABI*)(const TFloatColor* a, const TFloatColor* b, TFloatColor* result);
ZT_MSABI void ColorAdd(const TFloatColor* a, const TFloatColor* b, TFloatColor* result);
ZT_MSABI void ColorSub(const TFloatColor* a, const TFloatColor* b, TFloatColor* result);

// Merge modes: A is the colour underneath, B the colour laid on top. Every mode but Normal works on red, green and
// blue and gives the result B's alpha.
ZT_MSABI void MergeNormal(const TFloatColor* a, const TFloatColor* b, TFloatColor* result);
ZT_MSABI void MergeMultiply(const TFloatColor* a, const TFloatColor* b, TFloatColor* result);
ZT_MSABI void MergeScreen(const TFloatColor* a, const TFloatColor* b, TFloatColor* result);
ZT_MSABI void MergeOverlay(const TFloatColor* a, const TFloatColor* b, TFloatColor* result);
ZT_MSABI void MergeSoftLight(const TFloatColor* a, const TFloatColor* b, TFloatColor* result);
ZT_MSABI void MergeHardLight(const TFloatColor* a, const TFloatColor* b, TFloatColor* result);
ZT_MSABI void MergeDarken(const TFloatColor* a, const TFloatColor* b, TFloatColor* result);
ZT_MSABI void MergeLighten(const TFloatColor* a, const TFloatColor* b, TFloatColor* result);
ZT_MSABI void MergeDifference(const TFloatColor* a, const TFloatColor* b, TFloatColor* result);
ZT_MSABI void MergeHue(const TFloatColor* a, const TFloatColor* b, TFloatColor* result);
ZT_MSABI void MergeSaturation(const TFloatColor* a, const TFloatColor* b, TFloatColor* result);
ZT_MSABI void MergeColor(const TFloatColor* a, const TFloatColor* b, TFloatColor* result);
ZT_MSABI void MergeLuminance(const TFloatColor* a, const TFloatColor* b, TFloatColor* result);
ZT_MSABI void MergeAddition(const TFloatColor* a, const TFloatColor* b, TFloatColor* result);
ZT_MSABI void MergeSubtraction(const TFloatColor* a, const TFloatColor* b, TFloatColor* result);
ZT_MSABI void MergeHSLAddition(const TFloatColor* a, const TFloatColor* b, TFloatColor* result);
ZT_MSABI void MergeRed(const TFloatColor* a, const TFloatColor* b, TFloatColor* result);
ZT_MSABI void MergeGreen(const TFloatColor* a, const TFloatColor* b, TFloatColor* result);
ZT_MSABI void MergeBlue(const TFloatColor* a, const TFloatColor* b, TFloatColor* result);

}  // namespace zt

// The host helpers of the x87 colour routines.
extern "C" {
// hsla: hue (0..6), saturation, lightness, alpha.
ZT_MSABI void zt_ColorFromHSLA(const float* hsla, zt::TFloatColor* result);
ZT_MSABI void zt_ColorHue(const zt::TFloatColor* color, float* hue);
// satLum[0] the saturation, satLum[1] the lightness.
ZT_MSABI void zt_ColorSatLum(const zt::TFloatColor* color, float* satLum);
ZT_MSABI void zt_GradientColorFromCode(zt::IGradientMapper* mapper, const float* index, zt::TFloatColor* result);
}
