#pragma once
// The pixel arithmetic of merging 32-bit lines (bytes B, G, R, A; alpha 255 opaque): the primitives the merge
// engine of the display is made of, the nineteen merge modes, the integer HSL conversions of the colour modes, and
// the look-up tables that stand in for every multiplication and division by 255 and by 60.
//
// "Line" is the layer line, changed in place; "Base" the line below it. Colour operations work on red, green and
// blue and leave alpha alone unless said otherwise. The tables are built once when the program starts; everything
// else is plain line arithmetic, safe on any thread, that allocates nothing.

#include <array>
#include <cstdint>

#include "engine/merge/MergeMode.h"
#include "foundation/Color.h"

namespace zt::bytemerge {

using TByteTable = std::array<std::array<std::uint8_t, 256>, 256>;

// [i][j] = round(i x j / 255).
const TByteTable& MulTable();
// [b][t] = the share (0..255) a pixel of alpha t has when laid over one of alpha b:
// round(t / (b + t - b x t / 255) x 255), 0 for t = 0.
const TByteTable& DivTable();
// [n] = n mod 60 for n < 512.
const std::array<std::uint8_t, 512>& Mod60Table();
// [n] = n div 60 for n < 16384.
const std::array<std::uint16_t, 16384>& Div60Table();

// ---- primitives (Count pixels of each line) ----
// Line.A := Line.A x Mask.A.
void MultiplyAlpha(TRGBAColor* line, const TRGBAColor* mask, std::int32_t count);
// Line's colour laid over Base with Line's alpha as the weight (Base taken as opaque); Line's alpha stays.
void BlendOpaque(const TRGBAColor* base, TRGBAColor* line, std::int32_t count);
// As BlendOpaque, weighted by Mask's alpha.
void BlendByMask(const TRGBAColor* base, TRGBAColor* line, const TRGBAColor* mask, std::int32_t count);
// "Over": Line laid onto Base, both with alpha; Line gets the combined colour and alpha.
void BlendTransparent(const TRGBAColor* base, TRGBAColor* line, std::int32_t count);
// Line.A := Line.A x Value / 255.
void ScaleAlpha(TRGBAColor* line, std::int32_t count, std::uint8_t value);
// Line's colour := Base x (255 - Value) / 255 + Line x Value / 255.
void CrossFade(const TRGBAColor* base, TRGBAColor* line, std::int32_t count, std::uint8_t value);
// Red, green and blue := alpha; alpha := 255.
void AlphaToGray(TRGBAColor* line, std::int32_t count);
// The checkerboard of transparent parts (grey 192 and white, alpha 0) for the pixels from column X of row Y:
// squares of 8; Small: squares of 4 columns by 8 rows, for half-resolution lines.
void FillBlocks(TRGBAColor* line, std::int32_t x, std::int32_t y, std::int32_t count, bool small);
// Line's colour := Mode(Line over Base); nothing for pass-through and normal.
void ApplyMergeMode(const TRGBAColor* base, TRGBAColor* line, std::int32_t count, TMergeMode mode);
void FillAlpha(TRGBAColor* line, std::int32_t count, std::uint8_t value);
void FillColor(TRGBAColor* line, std::int32_t count, std::uint8_t r, std::uint8_t g, std::uint8_t b,
               std::uint8_t a);

// ---- integer HSL (hue 0..359, saturation and lightness 0..255) ----
THSLColor RGBToHSL(TRGBAColor color);
// Saturation and lightness only (the hue is 0).
THSLColor RGBToSatLum(TRGBAColor color);
// The hue only, also of the darkest colours (0 for greys).
THueValue RGBToHue(TRGBAColor color);
// Red, green and blue of the colour (hue below 360); alpha 0.
TRGBAColor HSLToRGB(THSLColor hsl);

}  // namespace zt::bytemerge
