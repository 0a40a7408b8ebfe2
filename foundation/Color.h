#pragma once
// Colours in their three forms: the platform colour value (TColor, red in the low byte) of the user interface,
// the packed 32-bit colour with alpha (TRGBAColor) of image pixels and parameter files, and four singles
// (TFloatColor) of the engine and the formula run time; with HSL, blending, byte-order swaps and the
// linear-light averages (gamma 2.2) of anti-aliasing, motion blur and previews. The gamma tables are built once
// at start-up; everything is safe on any thread (the colour-text swap switch is per thread).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zt {

// Red in bits 0-7, green in 8-15, blue in 16-23.
using TColor = std::uint32_t;

// A pixel: in memory B, G, R, A; read as a little-endian 32-bit number it is $AARRGGBB.
struct TRGBAColor {
  std::uint8_t B = 0, G = 0, R = 0, A = 0;

  std::uint32_t Value() const {
    return std::uint32_t{B} | std::uint32_t{G} << 8 | std::uint32_t{R} << 16 | std::uint32_t{A} << 24;
  }
  static TRGBAColor FromValue(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
  }
};
static_assert(sizeof(TRGBAColor) == 4);
using PRGBAColor = TRGBAColor*;

// A pixel without alpha: in memory B, G, R.
struct TRGBColor {
  std::uint8_t B = 0, G = 0, R = 0;
};
static_assert(sizeof(TRGBColor) == 3);

// Channels nominally 0 to 1.
struct TFloatColor {
  float R = 0, G = 0, B = 0, A = 0;
};
using PFloatColorArray = TFloatColor*;

// Hue in degrees (0 to 360); as a 32-bit number hue in bits 0-15, saturation in 16-23, lightness in 24-31.
using THueValue = std::uint16_t;
struct THSLColor {
  THueValue H = 0;
  std::uint8_t S = 0;
  std::uint8_t L = 0;
};
static_assert(sizeof(THSLColor) == 4);

// How colours are averaged: weighted by their alpha, or straight.
enum class TColorBlendMode { cbTransparent, cbOpaque };

// Accumulators of the averages; initialise with InitColorAverage / InitRGBAAverage.
struct TColorAverage {
  float R = 0, G = 0, B = 0, A = 0;
  double Total = 0;
  TColorBlendMode Mode = TColorBlendMode::cbOpaque;
};
struct TRGBAAverage {
  std::int32_t R = 0, G = 0, B = 0, A = 0, W = 0;
  TColorBlendMode Mode = TColorBlendMode::cbOpaque;
};

// ---- Conversions ----
TRGBAColor ColorToRGBA(TColor color, std::uint8_t alpha);
TRGBAColor GrayToRGBA(std::uint8_t gray, std::uint8_t alpha);
TColor RGBAToColor(TRGBAColor color);
std::uint8_t GetRGBAAlpha(TRGBAColor color);
TRGBColor ColorToRGBColor(TColor color);
TColor RGBColorToColor(TRGBColor color);
TFloatColor RGBAToFloatColor(TRGBAColor color);
// Channels clamped (ClampFloatColor), times 255, rounded to nearest with ties to even.
TRGBAColor FloatColorToRGBA(const TFloatColor& color);
// Each channel limited to 0..1; NaN and infinities become 0.
TFloatColor ClampFloatColor(const TFloatColor& color);
bool SameRGBA(TRGBAColor a, TRGBAColor b);
std::uint32_t SwapBytes32(std::uint32_t value);
std::uint16_t SwapBytes16(std::uint16_t value);

// The 32-bit value as unsigned decimal text, as parameter files hold it.
std::string RGBAToText(TRGBAColor color);
// The text read as a 64-bit integer, low 32 bits taken; red and blue exchanged while the calling thread's swap
// switch is on. Raises EConvertError "'%s' is not a valid integer value".
TRGBAColor TextToRGBA(std::string_view text);
void SetSwapColorText(bool swap);

// Top over Bottom: each colour channel Bottom + (Top - Bottom) * TopAlpha / 255 (truncating); the alpha is
// composed the same way (Top's alpha plus Bottom's over the rest).
TRGBAColor BlendRGBA(TRGBAColor top, TRGBAColor bottom);

// ---- HSL ----
THSLColor ColorToHSL(TColor color);
// The hue of ColorToHSL, also of the darkest colours (for which ColorToHSL answers 0); 0 for greys.
THueValue ColorToHue(TColor color);
TColor HSLToColor(THSLColor hsl);
// Hue in sextants (0 to 6), saturation and lightness 0 to 1.
void FloatRGBToHSL(float r, float g, float b, float& h, float& s, float& l);
void FloatRGBToSatLum(float r, float g, float b, float& s, float& l);
float FloatRGBToHue(float r, float g, float b);
void FloatHSLToRGB(float h, float s, float l, float& r, float& g, float& b);
// The channels of hue sextant Sextant (0 red to yellow, ..., 5 and beyond magenta to red) between the largest
// channel V and the smallest M; F is how far the hue lies into the sextant, scaled to V - M.
template <typename T>
void SextantToRGB(int sextant, T v, T m, T f, T& r, T& g, T& b) {
  switch (sextant) {
    case 0: r = v; g = m + f; b = m; break;
    case 1: r = v - f; g = v; b = m; break;
    case 2: r = m; g = v; b = m + f; break;
    case 3: r = m; g = v - f; b = v; break;
    case 4: r = m + f; g = m; b = v; break;
    default: r = v; g = m; b = v - f; break;
  }
}

// ---- Linear-light averages ----
void InitColorAverage(TColorAverage& sum, TColorBlendMode mode);
void AddColorAverageSample(TColorAverage& sum, const TFloatColor& color, double weight);
TFloatColor GetColorAverage(const TColorAverage& sum);
void InitRGBAAverage(TRGBAAverage& sum, TColorBlendMode mode);
void AddRGBAAverageSample(TRGBAAverage& sum, TRGBAColor color, std::int32_t weight);
TRGBAColor GetRGBAAverage(const TRGBAAverage& sum);

// ---- Gamma tables ----
constexpr int kLinearRange = 16320;  // linear light from 0 to this, 64 steps per byte value
using TLinearToByteTable = std::array<std::uint8_t, kLinearRange + 1>;
using TByteToLinearTable = std::array<std::uint32_t, 256>;
const TLinearToByteTable& LinearToByte();
const TByteToLinearTable& ByteToLinear();

}  // namespace zt
