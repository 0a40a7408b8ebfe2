/*
 * Merges lines of 8-bit pixels in integer arithmetic, with tables taking the place of rounding
 * divisions. The blends work out a weight per pixel or per line and leave the colours to Mix,
 * while the merge modes run a small rule through MergeChannels or, for the HSL modes, MergeHSL.
 * Both loops write red, green and blue only, so a line's alpha survives a merge mode and can
 * weight a later blend. The tables are filled during static initialisation, so static initialisers
 * in other source files must not depend on them.
 */
#include "engine/merge/ByteMergeOperations.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zt::bytemerge {

namespace {

constexpr int kMax = 255;
// Grey 192 and white: the two squares of the checkerboard.
constexpr TColor kBlockGrey = 0xC0C0C0;
constexpr TColor kBlockWhite = 0xFFFFFF;

// Rounds to nearest rather than cutting off: 128 x 128 / 255 = 64.25 gives 64.
TByteTable BuildMulTable() {
  TByteTable t{};
  for (int i = 0; i <= kMax; ++i)
    for (int j = 0; j <= kMax; ++j)
      t[i][j] = static_cast<std::uint8_t>(std::nearbyint(static_cast<double>(i) * j / kMax));
  return t;
}

// J starts at 1 so that column 0 keeps its 0; with both alphas 0 the formula would divide 0 by 0.
// Example: i = 128 and j = 128 give 128 / 191.75 x 255 = 170.2, stored as 170.
TByteTable BuildDivTable() {
  TByteTable t{};
  for (int i = 0; i <= kMax; ++i)
    for (int j = 1; j <= kMax; ++j) {
      const double x = i, y = j;
      t[i][j] = static_cast<std::uint8_t>(std::nearbyint(y / (x + y - x * y / kMax) * kMax));
    }
  return t;
}

std::array<std::uint8_t, 512> BuildMod60Table() {
  std::array<std::uint8_t, 512> t{};
  for (std::size_t n = 0; n < t.size(); ++n) t[n] = static_cast<std::uint8_t>(n % 60);
  return t;
}

// Large enough for HSLToRGB, whose largest possible index is 255 x 59 = 15045.
std::array<std::uint16_t, 16384> BuildDiv60Table() {
  std::array<std::uint16_t, 16384> t{};
  for (std::size_t n = 0; n < t.size(); ++n) t[n] = static_cast<std::uint16_t>(n / 60);
  return t;
}

// Built before main, in the default rounding mode (halves to even).
const TByteTable kMulTable = BuildMulTable();
const TByteTable kDivTable = BuildDivTable();
const std::array<std::uint8_t, 512> kMod60Table = BuildMod60Table();
const std::array<std::uint16_t, 16384> kDiv60Table = BuildDiv60Table();

// Both arguments are table indices and must lie in 0..255. The modes that double or shift a
// channel switch formula at 128 to stay inside.
std::uint8_t Mul(int a, int b) { return kMulTable[a][b]; }

TColor ToColor(TRGBAColor c) { return TColor{c.R} | TColor{c.G} << 8 | TColor{c.B} << 16; }

// Base and line weighted W and 255 - W; the two shares never add up beyond 255.
void Mix(const TRGBAColor& base, TRGBAColor& line, int w) {
  // Weight 255 returns the line's colour exactly and weight 0 the base's, since multiplying by 255
  // / 255 changes nothing. Alpha is not written, so callers may set it before or after.
  line.R = static_cast<std::uint8_t>(Mul(line.R, w) + Mul(base.R, kMax - w));
  line.G = static_cast<std::uint8_t>(Mul(line.G, w) + Mul(base.G, kMax - w));
  line.B = static_cast<std::uint8_t>(Mul(line.B, w) + Mul(base.B, kMax - w));
}

// A mode that works on each colour channel alone: Rule(layer, base).
template <typename Rule>
void MergeChannels(const TRGBAColor* base, TRGBAColor* line, std::int32_t count, Rule rule) {
  // The result is cut to a byte without clamping, so a rule has to stay within 0..255 by itself.
  for (std::int32_t i = 0; i < count; ++i) {
    line[i].R = static_cast<std::uint8_t>(rule(line[i].R, base[i].R));
    line[i].G = static_cast<std::uint8_t>(rule(line[i].G, base[i].G));
    line[i].B = static_cast<std::uint8_t>(rule(line[i].B, base[i].B));
  }
}

// A colour mode: Rule(layer, base) gives the HSL value of the result.
template <typename Rule>
void MergeHSL(const TRGBAColor* base, TRGBAColor* line, std::int32_t count, Rule rule) {
  for (std::int32_t i = 0; i < count; ++i) {
    // HSLToRGB returns alpha 0, so the channels are copied one by one to keep the line's own
    // alpha.
    const TRGBAColor c = HSLToRGB(rule(line[i], base[i]));
    line[i].R = c.R;
    line[i].G = c.G;
    line[i].B = c.B;
  }
}

int Clamp(int v) { return std::clamp(v, 0, kMax); }

}  // namespace

const TByteTable& MulTable() { return kMulTable; }
const TByteTable& DivTable() { return kDivTable; }
const std::array<std::uint8_t, 512>& Mod60Table() { return kMod60Table; }
const std::array<std::uint16_t, 16384>& Div60Table() { return kDiv60Table; }

void MultiplyAlpha(TRGBAColor* line, const TRGBAColor* mask, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) line[i].A = Mul(line[i].A, mask[i].A);
}

void BlendOpaque(const TRGBAColor* base, TRGBAColor* line, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) Mix(base[i], line[i], line[i].A);
}

void BlendByMask(const TRGBAColor* base, TRGBAColor* line, const TRGBAColor* mask, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) Mix(base[i], line[i], mask[i].A);
}

// Both alphas are read before the line's is overwritten, because the weight needs the old values.
// Example: t = 128 over b = 128 gives alpha 256 - 64 = 192 and weight 170. Where t is 0 the weight
// is 0 and the line takes over the base's colour.
void BlendTransparent(const TRGBAColor* base, TRGBAColor* line, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    const int t = line[i].A, b = base[i].A;
    line[i].A = static_cast<std::uint8_t>(t + b - Mul(t, b));
    Mix(base[i], line[i], kDivTable[b][t]);
  }
}

void ScaleAlpha(TRGBAColor* line, std::int32_t count, std::uint8_t value) {
  for (std::int32_t i = 0; i < count; ++i) line[i].A = Mul(line[i].A, value);
}

void CrossFade(const TRGBAColor* base, TRGBAColor* line, std::int32_t count, std::uint8_t value) {
  for (std::int32_t i = 0; i < count; ++i) Mix(base[i], line[i], value);
}

void AlphaToGray(TRGBAColor* line, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) line[i] = GrayToRGBA(line[i].A, kMax);
}

void FillBlocks(TRGBAColor* line, std::int32_t x, std::int32_t y, std::int32_t count, bool small) {
  const TBlockPattern blocks(x, y, small);
  const TRGBAColor grey = ColorToRGBA(kBlockGrey, 0), white = ColorToRGBA(kBlockWhite, 0);
  for (std::int32_t i = 0; i < count; ++i) line[i] = blocks.Grey(i) ? grey : white;
}

// The mode is chosen once per line and the pixel loop runs inside the case. In the rules l is the
// layer's channel and b the base's.
void ApplyMergeMode(const TRGBAColor* base, TRGBAColor* line, std::int32_t count, TMergeMode mode) {
  switch (mode) {
    case TMergeMode::mmPassThrough:
    case TMergeMode::mmNormal:
      break;
    case TMergeMode::mmMultiply:
      MergeChannels(base, line, count, [](int l, int b) { return Mul(l, b); });
      break;
    case TMergeMode::mmScreen:
      // Multiplies the inverted channels: l = b = 128 gives 255 - Mul(127, 127) = 255 - 63 = 192.
      MergeChannels(base, line, count, [](int l, int b) { return kMax - Mul(kMax - l, kMax - b); });
      break;
    case TMergeMode::mmOverlay:  // the base decides
      // Doubling stays within the table, at most 254 on either side of 128. Layer 200 over base 64
      // gives Mul(200, 128) = 100; over base 192 it gives 255 - Mul(55, 126) = 228.
      MergeChannels(base, line, count,
                    [](int l, int b) { return b < 128 ? Mul(l, 2 * b) : kMax - Mul(kMax - l, 2 * (kMax - b)); });
      break;
    case TMergeMode::mmSoftLight:
      // A middle layer value barely changes the base: for b = 100, l = 127 gives Mul(254, 100) =
      // 100 and l = 128 gives 255 - Mul(254, 155) = 101. The offsets 127 and 382 keep the first
      // factor in 127..254.
      MergeChannels(base, line, count,
                    [](int l, int b) { return l < 128 ? Mul(l + 127, b) : kMax - Mul(382 - l, kMax - b); });
      break;
    case TMergeMode::mmHardLight:  // the layer decides
      MergeChannels(base, line, count,
                    [](int l, int b) { return l < 128 ? Mul(2 * l, b) : kMax - Mul(2 * (kMax - l), kMax - b); });
      break;
    case TMergeMode::mmDarken:
      MergeChannels(base, line, count, [](int l, int b) { return std::min(l, b); });
      break;
    case TMergeMode::mmLighten:
      MergeChannels(base, line, count, [](int l, int b) { return std::max(l, b); });
      break;
    case TMergeMode::mmDifference:
      MergeChannels(base, line, count, [](int l, int b) { return std::abs(l - b); });
      break;
    case TMergeMode::mmHue:
      // Saturation and lightness come from the base with hue 0, and the layer's hue then fills
      // that gap.
      MergeHSL(base, line, count, [](TRGBAColor l, TRGBAColor b) {
        THSLColor hsl = RGBToSatLum(b);
        hsl.H = RGBToHue(l);
        return hsl;
      });
      break;
    case TMergeMode::mmSaturation:
      MergeHSL(base, line, count, [](TRGBAColor l, TRGBAColor b) {
        THSLColor hsl = RGBToHSL(b);
        hsl.S = RGBToSatLum(l).S;
        return hsl;
      });
      break;
    case TMergeMode::mmColor:
      // Hue and saturation come from the layer, lightness from the base; luminance below is the
      // same with the two swapped.
      MergeHSL(base, line, count, [](TRGBAColor l, TRGBAColor b) {
        THSLColor hsl = RGBToHSL(l);
        hsl.L = RGBToSatLum(b).L;
        return hsl;
      });
      break;
    case TMergeMode::mmLuminance:
      MergeHSL(base, line, count, [](TRGBAColor l, TRGBAColor b) {
        THSLColor hsl = RGBToHSL(b);
        hsl.L = RGBToSatLum(l).L;
        return hsl;
      });
      break;
    case TMergeMode::mmAddition:
      MergeChannels(base, line, count, [](int l, int b) { return std::min(l + b, kMax); });
      break;
    case TMergeMode::mmSubtraction:  // base minus layer
      MergeChannels(base, line, count, [](int l, int b) { return std::max(b - l, 0); });
      break;
    case TMergeMode::mmHSLAddition:
      MergeHSL(base, line, count, [](TRGBAColor l, TRGBAColor b) {
        const THSLColor x = RGBToHSL(l), y = RGBToHSL(b);
        // Each hue is below 360, so one subtraction is enough: 300 + 120 = 420 becomes 60.
        // Saturation and lightness count from 128, which adds nothing; 200 + 200 - 128 = 272 is
        // clamped to 255.
        int h = x.H + y.H;
        if (h >= 360) h -= 360;
        return THSLColor{static_cast<THueValue>(h), static_cast<std::uint8_t>(Clamp(x.S + y.S - 128)),
                         static_cast<std::uint8_t>(Clamp(x.L + y.L - 128))};
      });
      break;
    // The layer keeps the channel the mode is named after and takes the other two from the base.
    case TMergeMode::mmRed:
      for (std::int32_t i = 0; i < count; ++i) line[i].G = base[i].G, line[i].B = base[i].B;
      break;
    case TMergeMode::mmGreen:
      for (std::int32_t i = 0; i < count; ++i) line[i].R = base[i].R, line[i].B = base[i].B;
      break;
    case TMergeMode::mmBlue:
      for (std::int32_t i = 0; i < count; ++i) line[i].R = base[i].R, line[i].G = base[i].G;
      break;
  }
}

void FillAlpha(TRGBAColor* line, std::int32_t count, std::uint8_t value) {
  for (std::int32_t i = 0; i < count; ++i) line[i].A = value;
}

void FillColor(TRGBAColor* line, std::int32_t count, std::uint8_t r, std::uint8_t g, std::uint8_t b,
               std::uint8_t a) {
  // TColor holds red in its lowest byte, then green, then blue.
  std::fill_n(line, count, ColorToRGBA(TColor{r} | TColor{g} << 8 | TColor{b} << 16, a));
}

THSLColor RGBToHSL(TRGBAColor color) { return ColorToHSL(ToColor(color)); }

THSLColor RGBToSatLum(TRGBAColor color) {
  THSLColor hsl = ColorToHSL(ToColor(color));
  hsl.H = 0;
  return hsl;
}

THueValue RGBToHue(TRGBAColor color) { return ColorToHue(ToColor(color)); }

// V is the largest channel and m the smallest, placed evenly around the lightness. The hue splits
// into a sextant and a remainder that scales the step between them. Hue 90, saturation 255,
// lightness 127 gives v = 254, m = 0, sextant 1 and a step of 254 x 30 / 60 = 127. The hue must be
// below 360.
TRGBAColor HSLToRGB(THSLColor hsl) {
  const int h = hsl.H, s = hsl.S, l = hsl.L;
  const int v = l <= 127 ? l * (s + kMax) / kMax : l + s - Mul(l, s);
  // Lightness 0 gives v = 0, which is black whatever the hue and saturation.
  if (v <= 0) return {};
  const int m = 2 * l - v;
  int r, g, b;
  SextantToRGB(kDiv60Table[h], v, m, static_cast<int>(kDiv60Table[(v - m) * kMod60Table[h]]), r, g, b);
  // The pixel's fields are in the order blue, green, red, alpha, hence b first.
  return {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r), 0};
}

}  // namespace zt::bytemerge
