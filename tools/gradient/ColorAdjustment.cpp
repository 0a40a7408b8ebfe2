/*
 * Adjusts one colour by a fixed chain: balance, then the HSL shift, then contrast, brightness and
 * gamma on each channel. Channels travel as int and are cut to bytes at the end; positions within
 * their documented ranges keep them in 0..255. The two gamma functions convert between a track bar
 * position and its exponent.
 */
#include "tools/gradient/ColorAdjustment.h"

#include <algorithm>
#include <cmath>

namespace zt {

namespace {

constexpr int kPercent = 100;
constexpr int kByteMax = 255;
constexpr int kMiddle = 128;
constexpr int kHueCircle = 360;
// Gamma = e^(position * kGammaExponent) * kGammaBase; the position of a gamma is ln(10 * gamma) * kGammaPositionScale.
constexpr double kGammaExponent = 0.046051702;
constexpr double kGammaBase = 0.1;
constexpr double kGammaPositionScale = 21.7147241;
constexpr int kMaxGammaPosition = 100;

// Towards 0 (v < 0) or 255 (v > 0) by v percent of the way.
int Scale(int x, int v) {
  // With x = 100, v = -50 gives 50, and v = 50 gives 255 - 155 * 50 / 100 = 178.
  if (v <= 0) return x * (v + kPercent) / kPercent;
  return kByteMax - (kByteMax - x) * (kPercent - v) / kPercent;
}

int Contrast(int x, int c) {
  // A negative c pulls values towards 128: at -50, 200 becomes 164, and at -100 everything is 128.
  // A positive c pushes them to the ends: at 50, 200 becomes 228 and 100 becomes 50.
  if (c <= 0) {
    if (x >= kMiddle) return kMiddle + (x - kMiddle) * (c + kPercent) / kPercent;
    return kMiddle - (kMiddle - x) * (c + kPercent) / kPercent;
  }
  if (x > kMiddle) return kByteMax - (kByteMax - x) * (kPercent - c) / kPercent;
  return x * (kPercent - c) / kPercent;
}

std::uint8_t Byte(int x) { return static_cast<std::uint8_t>(x); }

}  // namespace

double GammaOfPosition(int position) { return std::exp(position * kGammaExponent) * kGammaBase; }

int GammaPosition(double gamma) {
  // Written as a negation so that NaN gives 0 as well.
  if (!(gamma > 0)) return 0;
  const double position = std::nearbyint(std::log(10 * gamma) * kGammaPositionScale);
  return static_cast<int>(std::clamp(position, 0.0, static_cast<double>(kMaxGammaPosition)));
}

TRGBAColor AdjustColor(TRGBAColor color, const TColorAdjustment& adjustment) {
  int r = adjustment.Red, g = adjustment.Green, b = adjustment.Blue;
  if (adjustment.PreserveLuminosity) {
    // A balance of 30, 0, 0 has mean 10 and becomes 20, -10, -10. The clamp matters at extremes:
    // 100, -100, -100 has mean -33, and red would reach 133.
    const int mean = (r + g + b) / 3;
    r = std::clamp(r - mean, -kPercent, kPercent);
    g = std::clamp(g - mean, -kPercent, kPercent);
    b = std::clamp(b - mean, -kPercent, kPercent);
  }
  int red = Scale(color.R, r), green = Scale(color.G, g), blue = Scale(color.B, b);
  std::uint8_t alpha = color.A;

  // Skipped when all three are zero, so that the colour avoids the HSL round trip and keeps its
  // alpha.
  if (adjustment.Hue != 0 || adjustment.Saturation != 0 || adjustment.Luminance != 0) {
    THSLColor hsl = ColorToHSL(static_cast<TColor>(red | green << 8 | blue << 16));
    // One correction is enough for shifts up to 180 either way: 350 + 20 wraps to 10, and 10 - 20
    // to 350.
    int hue = hsl.H + adjustment.Hue;
    if (hue < 0) hue += kHueCircle;
    if (hue >= kHueCircle) hue -= kHueCircle;
    hsl.H = static_cast<THueValue>(hue);
    hsl.S = Byte(Scale(hsl.S, adjustment.Saturation));
    hsl.L = Byte(Scale(hsl.L, adjustment.Luminance));
    const TColor rgb = HSLToColor(hsl);
    red = static_cast<int>(rgb & 0xFF);
    green = static_cast<int>((rgb >> 8) & 0xFF);
    blue = static_cast<int>((rgb >> 16) & 0xFF);
    alpha = kByteMax;
  }

  for (int* channel : {&red, &green, &blue}) {
    *channel = Scale(Contrast(*channel, adjustment.Contrast), adjustment.Brightness);
    if (adjustment.Gamma != TColorAdjustment::kNeutralGamma) {
      const double gamma = GammaOfPosition(adjustment.Gamma);
      *channel = static_cast<int>(std::nearbyint(std::pow(*channel / 255.0, gamma) * 255.0));
    }
  }
  TRGBAColor result;
  result.R = Byte(red);
  result.G = Byte(green);
  result.B = Byte(blue);
  result.A = alpha;
  return result;
}

}  // namespace zt
