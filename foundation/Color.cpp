/*
 * Converts colours between packed integers, bytes, floats, text and HSL, and blends and averages
 * them. The averages run as Init, then one Add per sample, then Get: samples are summed in linear
 * light and the result is gamma-coded again, with pow for float colours and with two lookup tables
 * for byte colours. Those tables are shared and constant; the only state that changes is a
 * per-thread switch read by TextToRGBA.
 */
#include "foundation/Color.h"

#include "foundation/TextConversion.h"

#include <algorithm>
#include <cmath>

namespace zt {

namespace {

constexpr double kGamma = 2.2;
constexpr double kInverseGamma = 0.45454545454545453;  // 1 / 2.2 as the table builder has always taken it
constexpr float kInverseGammaSingle = 0.45454547f;     // the same in single precision, for float averages
constexpr int kExactTableEntries = 8;                  // the dark end of both tables is linear
constexpr double kByteToLinearScale = 65280.0;         // 255 * 256
constexpr int kRGBAAverageShift = 8;
constexpr std::int64_t kOpaqueIndexScale = 64;         // 16320 / 255
constexpr int kByteMax = 255;

// Rounds to nearest with ties to even, whatever the thread's rounding mode.
double RoundEven(double x) {
  // floor(x + 0.5) rounds ties up, and the next line takes back those that land on an odd number:
  // 2.5 gives 3 and then 2, while 3.5 gives 4 and stays.
  const double r = std::floor(x + 0.5);
  return (r - x == 0.5 && std::fmod(r, 2.0) != 0.0) ? r - 1.0 : r;
}

TLinearToByteTable BuildLinearToByte() {
  TLinearToByteTable t{};
  for (int i = 0; i <= kLinearRange; ++i) {
    t[static_cast<std::size_t>(i)] =
        i < kExactTableEntries
            ? static_cast<std::uint8_t>(i)
            : static_cast<std::uint8_t>(RoundEven(kByteMax * std::pow(static_cast<double>(i) / kLinearRange, kInverseGamma)));
  }
  return t;
}

TByteToLinearTable BuildByteToLinear() {
  TByteToLinearTable t{};
  for (int j = 0; j < 256; ++j) {
    // In an opaque average the table index comes out as about a quarter of this value, so 4 * j
    // leads back to index j, which BuildLinearToByte maps to byte j in the dark end. The lift by
    // one below does not disturb this, as (4 * j + 1) / 4 is still j.
    t[static_cast<std::size_t>(j)] =
        j < kExactTableEntries
            ? static_cast<std::uint32_t>(4 * j)
            : static_cast<std::uint32_t>(RoundEven(kByteToLinearScale * std::pow(static_cast<double>(j) / kByteMax, kGamma)));
  }
  // Lift the dark end by one so that no non-black byte maps to the linear value of black.
  for (int j = 1; j <= kExactTableEntries; ++j) ++t[static_cast<std::size_t>(j)];
  return t;
}

// Filled once during static initialization and constant afterwards, so threads read them without a
// lock.
const TLinearToByteTable kLinearToByte = BuildLinearToByte();
const TByteToLinearTable kByteToLinear = BuildByteToLinear();

// Each thread starts with false and sets its own copy through SetSwapColorText.
thread_local bool tSwapColorText = false;

float ClampChannel(float c) {
  // NaN would pass through std::clamp unchanged, so it is caught first. Infinities also end here,
  // which makes positive infinity 0 and not 1.
  if (!std::isfinite(c)) return 0.0f;
  return std::clamp(c, 0.0f, 1.0f);
}

std::uint8_t ChannelToByte(float c) {
  return static_cast<std::uint8_t>(RoundEven(static_cast<double>(ClampChannel(c) * 255.0f)));
}

std::uint8_t ClampByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, kByteMax)); }

std::uint8_t LinearIndexToByte(std::int64_t index) {
  // The clamp keeps the lookup inside the table when a rounded or oversized sum gives an index
  // outside it.
  return kLinearToByte[static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, kLinearRange))];
}

// The largest and smallest of three float channels; grey (or black) colours have neither hue nor saturation.
struct TChannelRange {
  TChannelRange(float r, float g, float b) : Max(std::max({r, g, b})), Min(std::min({r, g, b})) {}
  // The hue and saturation routines return early on this, which keeps them from dividing by a zero
  // difference or a zero sum.
  bool Grey() const { return (Min + Max) / 2.0f <= 0.0f || Max - Min <= 0.0f; }
  float Max;
  float Min;
};

}  // namespace

const TLinearToByteTable& LinearToByte() { return kLinearToByte; }
const TByteToLinearTable& ByteToLinear() { return kByteToLinear; }

// ---- Conversions ----

TRGBAColor ColorToRGBA(TColor color, std::uint8_t alpha) {
  // TColor holds red in its low byte and blue in bits 16 to 23, whereas the record lists blue
  // first: 0x0000FF becomes B 0, G 0, R 255.
  return {static_cast<std::uint8_t>(color >> 16), static_cast<std::uint8_t>(color >> 8),
          static_cast<std::uint8_t>(color), alpha};
}

TRGBAColor GrayToRGBA(std::uint8_t gray, std::uint8_t alpha) {
  // The multiplications copy bytes without carries: gray 0x80 with alpha 0xFF gives 0xFF808080.
  return TRGBAColor::FromValue(std::uint32_t{alpha} * 0x1000000u + std::uint32_t{gray} * 0x010101u);
}

TColor RGBAToColor(TRGBAColor color) {
  return TColor{color.R} | TColor{color.G} << 8 | TColor{color.B} << 16;
}

std::uint8_t GetRGBAAlpha(TRGBAColor color) { return color.A; }

TRGBColor ColorToRGBColor(TColor color) {
  return {static_cast<std::uint8_t>(color >> 16), static_cast<std::uint8_t>(color >> 8), static_cast<std::uint8_t>(color)};
}

TColor RGBColorToColor(TRGBColor color) {
  return TColor{color.R} | TColor{color.G} << 8 | TColor{color.B} << 16;
}

TFloatColor RGBAToFloatColor(TRGBAColor color) {
  constexpr float kScale = 255.0f;
  return {color.R / kScale, color.G / kScale, color.B / kScale, color.A / kScale};
}

TRGBAColor FloatColorToRGBA(const TFloatColor& color) {
  // Initialised in the order B, G, R, A, unlike TFloatColor, which starts with R.
  return {ChannelToByte(color.B), ChannelToByte(color.G), ChannelToByte(color.R), ChannelToByte(color.A)};
}

TFloatColor ClampFloatColor(const TFloatColor& color) {
  return {ClampChannel(color.R), ClampChannel(color.G), ClampChannel(color.B), ClampChannel(color.A)};
}

bool SameRGBA(TRGBAColor a, TRGBAColor b) { return a.Value() == b.Value(); }

std::uint32_t SwapBytes32(std::uint32_t value) { return __builtin_bswap32(value); }
std::uint16_t SwapBytes16(std::uint16_t value) { return __builtin_bswap16(value); }

std::string RGBAToText(TRGBAColor color) { return std::to_string(color.Value()); }

TRGBAColor TextToRGBA(std::string_view text) {
  // A 64-bit integer as the platform reads it: blanks before, a sign, decimal digits or $/0x and hex digits.
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  // The sign comes before any hex prefix, so "-$10" is accepted and "$-10" is not.
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  const std::size_t start = i;
  // 128 bits let the limit be tested after each digit: the value before is at most 64 bits long,
  // so times 16 plus 15 cannot wrap.
  unsigned __int128 value = 0;
  // False at once for an empty text, blanks alone, or a sign or prefix with no digit after it. A
  // blank after the digits fails in the loop, as it is no digit.
  bool ok = i < text.size();
  for (; ok && i < text.size(); ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else ok = false;
    value = value * base + digit;
    // Decimal texts must fit a signed 64-bit integer; hexadecimal ones may use all 64 bits.
    const unsigned __int128 limit = base == 16 ? ~std::uint64_t{0} : std::uint64_t{INT64_MAX} + (negative ? 1u : 0u);
    ok = ok && value <= limit;
  }
  if (!ok || i == start) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  // Only the low 32 bits make the colour, and a negative number is taken in two's complement: "-1"
  // and "4294967295" both give 0xFFFFFFFF.
  auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
  if (negative) low = 0u - low;
  TRGBAColor color = TRGBAColor::FromValue(low);
  if (tSwapColorText) std::swap(color.R, color.B);
  return color;
}

void SetSwapColorText(bool swap) { tSwapColorText = swap; }

TRGBAColor BlendRGBA(TRGBAColor top, TRGBAColor bottom) {
  const int a = top.A;
  // Alpha 255 gives the top channel and alpha 0 the bottom one. With t = 200, b = 100 and a = 128,
  // 100 * 128 / 255 is 50, so the result is 150. The difference may be negative, which is why this
  // is done in int.
  auto mix = [a](int t, int b) { return static_cast<std::uint8_t>(b + (t - b) * a / kByteMax); };
  return {mix(top.B, bottom.B), mix(top.G, bottom.G), mix(top.R, bottom.R),
          static_cast<std::uint8_t>(a + bottom.A * (kByteMax - a) / kByteMax)};
}

// ---- HSL ----

THueValue ColorToHue(TColor color) {
  // The hue is in whole degrees, with red at 0, green at 120 and blue at 240. The largest channel
  // picks a third of the circle and the smallest picks the half of it. For (255, 128, 0), 60 * 127
  // / 255 is 29, so the hue is 60 - 29 = 31.
  const int r = static_cast<int>(color & 0xFF);
  const int g = static_cast<int>((color >> 8) & 0xFF);
  const int b = static_cast<int>((color >> 16) & 0xFF);
  const int mx = std::max({r, g, b});
  const int mn = std::min({r, g, b});
  // Greys have no hue, and delta would be a zero divisor below.
  if (mx == mn) return 0;
  const int delta = mx - mn;
  int h;
  if (r == mx) {
    h = g == mn ? (60 * r - 60 * b) / delta + 300 : 60 - (60 * r - 60 * g) / delta;
  } else if (g == mx) {
    h = b == mn ? (60 * g - 60 * r) / delta + 60 : 180 - (60 * g - 60 * b) / delta;
  } else {
    h = r == mn ? (60 * b - 60 * g) / delta + 180 : 300 - (60 * b - 60 * r) / delta;
  }
  // Pure red takes the first branch and reaches 60 + 300 = 360, which is the same hue as 0.
  return static_cast<THueValue>(h >= 360 ? 0 : h);
}

THSLColor ColorToHSL(TColor color) {
  const int r = static_cast<int>(color & 0xFF);
  const int g = static_cast<int>((color >> 8) & 0xFF);
  const int b = static_cast<int>((color >> 16) & 0xFF);
  const int mx = std::max({r, g, b});
  const int mn = std::min({r, g, b});
  const int l = (mx + mn) >> 1;
  // The halving drops a bit, so (1, 0, 0) also counts as black. Past this line mx + mn is at least
  // 2.
  if (l == 0) return {};
  if (mx == mn) return {0, 0, static_cast<std::uint8_t>(l)};
  const int delta = mx - mn;
  // The divisor is the largest spread possible at this lightness, so s runs to 255. For (200, 100,
  // 50), l is 125 and s is 150 * 255 / 250 = 153. Unequal channels keep 510 - mx - mn above 0.
  const int s = l >= 128 ? delta * 255 / (510 - mx - mn) : delta * 255 / (mx + mn);
  return {ColorToHue(color), static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(l)};
}

TColor HSLToColor(THSLColor hsl) {
  const int h = hsl.H;
  const int s = hsl.S;
  const int l = hsl.L;
  // Inverts ColorToHSL: hue 20, s 153, l 125 give mx = 408 * 125 / 255 = 200 and mn = 250 - 200 =
  // 50. The step within sextant 0 is then 150 * 20 / 60 = 50. Integer division means other colours
  // may come back slightly changed.
  const int mx = l >= 128 ? l + s - l * s / 255 : (s + 255) * l / 255;
  if (mx <= 0) return 0;
  const int mn = 2 * l - mx;
  int r, g, b;
  SextantToRGB(h / 60, mx, mn, (mx - mn) * (h % 60) / 60, r, g, b);
  return TColor{ClampByte(r)} | TColor{ClampByte(g)} << 8 | TColor{ClampByte(b)} << 16;
}

void FloatRGBToSatLum(float r, float g, float b, float& s, float& l) {
  const TChannelRange range(r, g, b);
  const float mx = range.Max;
  const float mn = range.Min;
  l = (mn + mx) / 2.0f;
  s = 0.0f;
  if (range.Grey()) return;
  const float delta = mx - mn;
  if (l <= 0.5f) {
    s = delta / (mn + mx);
  } else {
    // Channels above 1 can bring the sum to 2 or more; saturation is then set to 1, which avoids a
    // zero or negative divisor.
    const float divisor = 2.0f - (mn + mx);
    s = divisor > 0.0f ? delta / divisor : 1.0f;
  }
}

float FloatRGBToHue(float r, float g, float b) {
  const TChannelRange range(r, g, b);
  if (range.Grey()) return 0.0f;
  const float mx = range.Max;
  const float mn = range.Min;
  const float delta = mx - mn;
  // Exact comparison works because Max and Min are copies of the channels. The result counts
  // sextants from 0 up to but not including 6, with red at 0, green at 2 and blue at 4: (1, 0.5,
  // 0) gives 1 - 0.5 = 0.5.
  if (r == mx) {
    if (g != mn) return 1.0f - (r - g) / delta;
    const float h = (r - b) / delta + 5.0f;
    // Pure red comes out as 1 + 5 = 6 and wraps to 0.
    return h >= 6.0f ? 0.0f : h;
  }
  if (g == mx) return b == mn ? (g - r) / delta + 1.0f : 3.0f - (g - b) / delta;
  return r == mn ? (b - g) / delta + 3.0f : 5.0f - (b - r) / delta;
}

void FloatRGBToHSL(float r, float g, float b, float& h, float& s, float& l) {
  FloatRGBToSatLum(r, g, b, s, l);
  h = FloatRGBToHue(r, g, b);
}

void FloatHSLToRGB(float h, float s, float l, float& r, float& g, float& b) {
  // v is the largest channel and m below the smallest. With h = 0.5, s = 1 and l = 0.5, v is 1, m
  // is 0 and the step within sextant 0 is 0.5. h must be in sextants, as FloatRGBToHue returns it,
  // not in degrees.
  const float v = l < 0.5f ? l * (s + 1.0f) : l + s - l * s;
  if (v <= 0.0f) {
    r = g = b = 0.0f;
    return;
  }
  const int sextant = static_cast<int>(h);
  const float m = 2.0f * l - v;
  SextantToRGB(sextant, v, m, (v - m) * (h - static_cast<float>(sextant)), r, g, b);
}

// ---- Linear-light averages ----

void InitColorAverage(TColorAverage& sum, TColorBlendMode mode) {
  // Clears the sums as well, so it must come before the first sample. The mode must then stay the
  // same, as it decides both how samples are weighted and what the sums are divided by.
  sum = TColorAverage{};
  sum.Mode = mode;
}

void AddColorAverageSample(TColorAverage& sum, const TFloatColor& color, double weight) {
  const float a = ClampChannel(color.A);
  // Outside cbOpaque the colour also counts by its alpha, so a fully transparent sample adds no
  // colour. Opaque red and transparent green, each of weight 1, give R 1, G 0, A 1 and Total 2:
  // red with alpha 0.5.
  const double d = sum.Mode == TColorBlendMode::cbOpaque ? weight : weight * a;
  sum.R += static_cast<float>(d * std::pow(static_cast<double>(ClampChannel(color.R)), kGamma));
  sum.G += static_cast<float>(d * std::pow(static_cast<double>(ClampChannel(color.G)), kGamma));
  sum.B += static_cast<float>(d * std::pow(static_cast<double>(ClampChannel(color.B)), kGamma));
  sum.A += static_cast<float>(weight * a);
  sum.Total += weight;
}

TFloatColor GetColorAverage(const TColorAverage& sum) {
  TFloatColor c{sum.R, sum.G, sum.B, sum.A};
  if (sum.Mode == TColorBlendMode::cbOpaque) {
    // With no weight the sums stay undivided, so an average without samples is all zeros.
    if (sum.Total > 0) {
      const auto t = static_cast<float>(sum.Total);
      c = {c.R / t, c.G / t, c.B / t, c.A / t};
    }
  } else {
    // sum.A is the sum of weight times alpha, which is exactly the weight the colours were added
    // with; Total would darken them wherever samples are transparent.
    if (sum.A > 0) {
      c.R /= sum.A;
      c.G /= sum.A;
      c.B /= sum.A;
    }
    if (sum.Total > 0) c.A = static_cast<float>(c.A / sum.Total);
  }
  auto toGamma = [](float v) { return static_cast<float>(std::pow(static_cast<double>(v), double{kInverseGammaSingle})); };
  // Alpha was summed without the power curve, so it is returned without one.
  return {toGamma(c.R), toGamma(c.G), toGamma(c.B), c.A};
}

void InitRGBAAverage(TRGBAAverage& sum, TColorBlendMode mode) {
  sum = TRGBAAverage{};
  sum.Mode = mode;
}

void AddRGBAAverageSample(TRGBAAverage& sum, TRGBAColor color, std::int32_t weight) {
  // weight * 255 must fit in 32 bits, which limits one weight to 8421504.
  const std::int32_t b = weight * color.A;
  const std::int32_t c = sum.Mode == TColorBlendMode::cbOpaque ? weight : b / kByteMax;
  auto linear = [c](std::uint8_t byte) {
    // White has the linear value 65280, so it adds 255 per unit of weight after the shift. The
    // product needs 64 bits once c exceeds 32896. The shift drops the fraction, so dark colours
    // need larger weights: byte 1, with linear value 5, adds 0 at weight 1 but 5 at weight 256.
    return static_cast<std::int32_t>((static_cast<std::int64_t>(c) * kByteToLinear[byte]) >> kRGBAAverageShift);
  };
  sum.R += linear(color.R);
  sum.G += linear(color.G);
  sum.B += linear(color.B);
  sum.A += b;
  sum.W += weight;
}

TRGBAColor GetRGBAAverage(const TRGBAAverage& sum) {
  // Products in 64 bits: with large weights the 32-bit products would wrap and index outside the table.
  if (sum.Mode == TColorBlendMode::cbOpaque) {
    if (sum.W < 1) return {};
    // White sums to 255 for each unit of weight, so the scale of 64 takes it to index 16320
    // whatever the total weight. For byte 1 at weight 256 the sum is 5, and 5 * 64 / 256 gives
    // index 1.
    auto byte = [&sum](std::int32_t v) { return LinearIndexToByte(v * kOpaqueIndexScale / sum.W); };
    return {byte(sum.B), byte(sum.G), byte(sum.R), static_cast<std::uint8_t>(sum.A / sum.W)};
  }
  TRGBAColor result;
  result.A = sum.W > 0 ? static_cast<std::uint8_t>(sum.A / sum.W) : 0;
  // Without any alpha there is no colour to recover, and sum.A is the divisor below.
  if (sum.A < 1) return result;
  // sum.A already holds 255 for each unit of opaque weight, as white does in the colour sums, so
  // white gives v equal to sum.A and lands on the last index.
  auto byte = [&sum](std::int32_t v) { return LinearIndexToByte(std::int64_t{v} * kLinearRange / sum.A); };
  result.R = byte(sum.R);
  result.G = byte(sum.G);
  result.B = byte(sum.B);
  return result;
}

}  // namespace zt
