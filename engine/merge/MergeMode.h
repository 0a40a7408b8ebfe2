#pragma once
// The vocabulary of merging layers: the twenty merge modes in their fixed order (the order of the merge engines'
// dispatch tables, of the layer and group parameter text and of the formula language's merge functions), the
// backgrounds a merged line is put on, and the options of a merge.

#include <cstdint>

#include "values/Animation.h"

namespace zt {

enum class TMergeMode : std::uint8_t {
  mmPassThrough,  // groups only: the group's items merge straight onto what lies below the group
  mmNormal,
  mmMultiply,
  mmScreen,
  mmOverlay,
  mmSoftLight,
  mmHardLight,
  mmDarken,
  mmLighten,
  mmDifference,
  mmHue,
  mmSaturation,
  mmColor,
  mmLuminance,
  mmAddition,
  mmSubtraction,
  mmHSLAddition,
  mmRed,
  mmGreen,
  mmBlue,
};
inline constexpr int kMergeModeCount = 20;

// The names of the modes in layer and group sections, ordinal 0 first.
inline constexpr const char* kMergeModeNames =
    "passthrough,normal,multiply,screen,overlay,softlight,hardlight,darken,lighten,difference,hue,saturation,color,"
    "luminance,addition,subtraction,hsladd,red,green,blue";

enum class TMergeBackgroundMode : std::uint8_t {
  mbTransparent,
  mbWhite,
  mbBlocks,       // the grey and white checkerboard
  mbPassThrough,  // the line handed in is the content below (group merges)
};

enum class TMergeOption : std::uint8_t {
  moUseMaskOnly,  // a layer with a mask-only mask shows that mask as a grey image
  moFast,         // a half-resolution line: columns count half pixels (only the checkerboard cares)
  moEditable,     // handed to the line converter; the animated display moves only editable layers with it
};
// Stored as one byte: bit 0 moUseMaskOnly, bit 1 moFast, bit 2 moEditable.
using TMergeOptions = TFlagSet<TMergeOption>;

// The checkerboard that shows through transparent parts: squares of 8 pixels, or for half-resolution lines (Small)
// 4 columns by 8 rows, so that both look the same on screen. Grey(I) tells the square of pixel I of a line that
// starts at column X of row Y.
class TBlockPattern {
 public:
  TBlockPattern(std::int32_t x, std::int32_t y, bool small)
      : FPhase(small ? x + ((y / 2) & 4) : x + (y & 8)), FSize(small ? 4 : 8) {}
  bool Grey(std::int32_t i) const { return ((FPhase + i) & FSize) != 0; }

 private:
  std::int32_t FPhase;
  std::int32_t FSize;
};

}  // namespace zt
