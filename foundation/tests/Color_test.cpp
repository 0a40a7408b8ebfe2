/*
 * Checks the conversions between the packed colour forms, their text form, integer and
 * floating-point HSL, blending, and averaging in linear light. Expected values are mostly worked
 * out by hand, while the gamma tables are compared with a data file. Where integer arithmetic
 * loses precision, the tests pin the exact truncated result or allow a small distance. The switch
 * for swapped colour text is state that outlives a call, so the test that sets it also clears it.
 */
#include "foundation/Color.h"

#include "foundation/TextConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

namespace zt {
namespace {

// TColor keeps red in its lowest byte and blue in the third.
constexpr TColor kRed = 0x0000FF;

// The tables as make_gamma_tables.py computed them with mpmath.
TEST(Color, GammaTablesEqualTheIndependentlyComputedOnes) {
  std::ifstream file(std::string(ZT_TEST_DATA) + "/gamma_tables.txt");
  ASSERT_TRUE(file);
  std::string line;
  std::vector<std::vector<unsigned>> tables;
  while (std::getline(file, line)) {
    std::istringstream numbers(line);
    // Each line of the file becomes one table: the first is linear to byte, the second byte to
    // linear.
    tables.emplace_back();
    for (unsigned v; numbers >> v;) tables.back().push_back(v);
  }
  // The sizes are asserted before the loops, because these index both tables by the same number.
  ASSERT_EQ(tables.size(), 2u);
  ASSERT_EQ(tables[0].size(), LinearToByte().size());
  ASSERT_EQ(tables[1].size(), ByteToLinear().size());
  for (std::size_t i = 0; i < tables[0].size(); ++i) ASSERT_EQ(LinearToByte()[i], tables[0][i]) << i;
  for (std::size_t j = 0; j < tables[1].size(); ++j) ASSERT_EQ(ByteToLinear()[j], tables[1][j]) << j;
}

TEST(Color, ConversionsBetweenTheForms) {
  const TRGBAColor c = ColorToRGBA(0x336699, 200);  // TColor: red 0x99, green 0x66, blue 0x33
  // The packed value holds alpha, red, green and blue from the highest byte down; alpha 200 is
  // 0xC8, so red and blue trade places compared with TColor.
  EXPECT_EQ(c.Value(), 0xC8996633u);
  EXPECT_EQ(RGBAToColor(c), 0x336699u);
  EXPECT_EQ(GetRGBAAlpha(c), 200);
  EXPECT_EQ(GrayToRGBA(0x40, 0x80).Value(), 0x80404040u);
  const TRGBColor rgb = ColorToRGBColor(0x336699);
  EXPECT_EQ(rgb.R, 0x99);
  EXPECT_EQ(rgb.B, 0x33);
  EXPECT_EQ(RGBColorToColor(rgb), 0x336699u);
  EXPECT_TRUE(SameRGBA(c, TRGBAColor::FromValue(0xC8996633u)));
  EXPECT_FALSE(SameRGBA(c, TRGBAColor::FromValue(0xC9996633u)));
  EXPECT_EQ(SwapBytes32(0x11223344u), 0x44332211u);
  EXPECT_EQ(SwapBytes16(0x1122), 0x2211);

  const TFloatColor f = RGBAToFloatColor(c);
  EXPECT_FLOAT_EQ(f.R, 0x99 / 255.0f);
  EXPECT_FLOAT_EQ(f.A, 200 / 255.0f);
  EXPECT_EQ(FloatColorToRGBA(f).Value(), c.Value());
  // 0.5 * 255 = 127.5 rounds to even; channels beyond the range are clamped first.
  EXPECT_EQ(FloatColorToRGBA({0.5f, 1.5f, -1.0f, std::numeric_limits<float>::quiet_NaN()}).Value(), 0x0080FF00u);
  // Infinity becomes 0 and not 1, unlike the finite 1.5, which is clamped to 1.
  const TFloatColor clamped = ClampFloatColor({std::numeric_limits<float>::infinity(), 1.5f, -0.5f, 0.25f});
  EXPECT_EQ(clamped.R, 0.0f);
  EXPECT_EQ(clamped.G, 1.0f);
  EXPECT_EQ(clamped.B, 0.0f);
  EXPECT_EQ(clamped.A, 0.25f);
}

TEST(Color, TextFormAndTheSwapSwitch) {
  // 4294901760 is 0xFFFF0000, which means alpha 255 and red 255.
  const TRGBAColor c = TextToRGBA("4294901760");
  EXPECT_EQ(c.A, 255);
  EXPECT_EQ(c.R, 255);
  EXPECT_EQ(c.G, 0);
  EXPECT_EQ(c.B, 0);
  EXPECT_EQ(RGBAToText(c), "4294901760");
  EXPECT_EQ(TextToRGBA("-1").Value(), 0xFFFFFFFFu);
  // 4294967297 is 2 to the power of 32 plus 1, so only the 1 remains.
  EXPECT_EQ(TextToRGBA("4294967297").Value(), 1u);  // low 32 bits of a 64-bit number
  EXPECT_EQ(TextToRGBA("$FF00").Value(), 0xFF00u);
  SetSwapColorText(true);
  const TRGBAColor swapped = TextToRGBA("4294901760");
  // Starting from true means that the thread itself must have written false for the check below to
  // pass.
  bool otherThreadSwaps = true;
  std::thread([&] { otherThreadSwaps = TextToRGBA("4294901760").B == 255; }).join();
  // The switch is cleared before the results are checked, so later tests on this thread read
  // colours in the normal order.
  SetSwapColorText(false);
  EXPECT_EQ(swapped.A, 255);
  EXPECT_EQ(swapped.B, 255);
  EXPECT_EQ(swapped.R, 0);
  EXPECT_FALSE(otherThreadSwaps);  // the switch belongs to the thread that set it
  // The long row of nines does not fit into 64 bits; it is refused like text that is no number,
  // not cut down to its low bits.
  for (const char* bad : {"", "12a", "1.5", "99999999999999999999", " "}) {
    try {
      TextToRGBA(bad);
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a valid integer value");
    }
  }
}

TEST(Color, BlendingTopOverBottom) {
  const TRGBAColor top = TRGBAColor::FromValue(0x80FF0000u);     // half-transparent red
  const TRGBAColor bottom = TRGBAColor::FromValue(0xFF0000FFu);  // opaque blue
  const TRGBAColor r = BlendRGBA(top, bottom);
  EXPECT_EQ(r.R, 128);  // 0 + 255 * 128 / 255
  EXPECT_EQ(r.G, 0);
  EXPECT_EQ(r.B, 127);  // 255 + (0 - 255) * 128 / 255 = 255 - 128 (truncated toward zero)
  EXPECT_EQ(r.A, 255);
}

TEST(Color, IntegerHSL) {
  const THSLColor red = ColorToHSL(kRed);
  EXPECT_EQ(red.H, 0);
  EXPECT_EQ(red.S, 255);
  // Lightness is the mean of the largest and smallest channel, (255 + 0) / 2 = 127 after
  // truncation. Going back, twice 127 gives 254, hence the 0xFE below.
  EXPECT_EQ(red.L, 127);
  EXPECT_EQ(HSLToColor(red), 0x0000FEu);  // integer rounding loses one step
  const struct {
    TColor color;
    int h, s, l;
  } cases[] = {{0x000000, 0, 0, 0},        {0xFFFFFF, 0, 0, 255},    {0x808080, 0, 0, 128},
               {0x00FF00, 120, 255, 127},  {0xFF0000, 240, 255, 127}, {0x00FFFF, 60, 255, 127},
               {0x336699, 30, 127, 102}};
  // For 0x336699 the channels are red 153, green 102 and blue 51. Lightness is (153 + 51) / 2 =
  // 102, saturation 102 * 255 / 204 = 127 after truncation, and hue 60 * (102 - 51) / 102 = 30
  // degrees.
  for (const auto& c : cases) {
    const THSLColor hsl = ColorToHSL(c.color);
    EXPECT_EQ(hsl.H, c.h) << std::hex << c.color;
    EXPECT_EQ(hsl.S, c.s) << std::hex << c.color;
    EXPECT_EQ(hsl.L, c.l) << std::hex << c.color;
  }
  EXPECT_EQ(HSLToColor({0, 0, 0}), 0u);
  EXPECT_EQ(HSLToColor({120, 255, 127}), 0x00FE00u);
  // Every hue sextant comes back close to where it started.
  for (TColor color : {0x0000FFu, 0x00FFFFu, 0x00FF00u, 0xFFFF00u, 0xFF0000u, 0xFF00FFu, 0x4080C0u, 0x102030u}) {
    const TColor back = HSLToColor(ColorToHSL(color));
    // Each shift picks one channel, and every channel may be off by up to 3 of 255.
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((back >> shift) & 0xFF), static_cast<int>((color >> shift) & 0xFF), 3)
          << std::hex << color;
  }
}

TEST(Color, FloatHSLRoundTrips) {
  const float colors[][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1},
                             {0.2f, 0.4f, 0.6f}, {0.9f, 0.3f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.8f, 0.1f, 0.1f}};
  for (const auto& c : colors) {
    float h, s, l;
    FloatRGBToHSL(c[0], c[1], c[2], h, s, l);
    EXPECT_GE(h, 0.0f);
    // The floating-point hue counts sextants of 60 degrees, so it runs from 0 up to but not
    // including 6.
    EXPECT_LT(h, 6.0f);
    float r, g, b;
    FloatHSLToRGB(h, s, l, r, g, b);
    EXPECT_NEAR(r, c[0], 1e-5f);
    EXPECT_NEAR(g, c[1], 1e-5f);
    EXPECT_NEAR(b, c[2], 1e-5f);
  }
  float h, s, l;
  FloatRGBToHSL(0.2f, 0.4f, 0.6f, h, s, l);
  // Blue is the largest channel, so the hue is 4 + (0.2 - 0.4) / (0.6 - 0.2) = 3.5 sextants.
  EXPECT_NEAR(h, 3.5f, 1e-6f);  // 210 degrees
  EXPECT_NEAR(s, 0.5f, 1e-6f);
  EXPECT_NEAR(l, 0.4f, 1e-6f);
  EXPECT_FLOAT_EQ(FloatRGBToHue(1, 0, 0), 0.0f);
  FloatRGBToSatLum(1, 1, 1, s, l);  // white: the saturation divisor is zero
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(l, 1.0f);
}

TEST(Color, LinearLightAverages) {
  const TRGBAColor black = TRGBAColor::FromValue(0xFF000000u);
  const TRGBAColor white = TRGBAColor::FromValue(0xFFFFFFFFu);
  // With opaque samples only, both modes must give the same average.
  for (auto mode : {TColorBlendMode::cbOpaque, TColorBlendMode::cbTransparent}) {
    TRGBAAverage sum;
    InitRGBAAverage(sum, mode);
    AddRGBAAverageSample(sum, black, 1);
    AddRGBAAverageSample(sum, white, 1);
    // Black and white in equal parts give half the light, which the gamma curve maps to 186, or
    // 0xBA.
    EXPECT_EQ(GetRGBAAverage(sum).Value(), 0xFFBABABAu);  // 186, not 128

    TColorAverage fsum;
    InitColorAverage(fsum, mode);
    AddColorAverageSample(fsum, RGBAToFloatColor(black), 0.5);
    AddColorAverageSample(fsum, RGBAToFloatColor(white), 0.5);
    EXPECT_EQ(FloatColorToRGBA(GetColorAverage(fsum)).Value(), 0xFFBABABAu);
  }
  // Transparent samples carry no colour.
  TRGBAAverage sum;
  InitRGBAAverage(sum, TColorBlendMode::cbTransparent);
  AddRGBAAverageSample(sum, TRGBAColor::FromValue(0x00FFFFFFu), 3);
  AddRGBAAverageSample(sum, TRGBAColor::FromValue(0x0012FF34u), 5);
  // With no alpha in any sample the result is entirely zero, although the weights add up to 8.
  EXPECT_EQ(GetRGBAAverage(sum).Value(), 0u);
  // A half-transparent red over transparent: the colour is the red alone, the alpha the average.
  InitRGBAAverage(sum, TColorBlendMode::cbTransparent);
  AddRGBAAverageSample(sum, TRGBAColor::FromValue(0xFFFF0000u), 1);
  AddRGBAAverageSample(sum, TRGBAColor::FromValue(0x000000FFu), 1);
  // The alpha is (255 + 0) / 2 = 127.5, truncated to 0x7F. The blue of the second sample does not
  // tint the red, because its alpha is zero.
  EXPECT_EQ(GetRGBAAverage(sum).Value(), 0x7FFF0000u);
  // No weight at all gives nothing; a single sample of a full weight comes back unchanged.
  InitRGBAAverage(sum, TColorBlendMode::cbOpaque);
  EXPECT_EQ(GetRGBAAverage(sum).Value(), 0u);
  for (std::uint32_t v : {0xFF123456u, 0xFFFEDCBAu, 0xFF010203u}) {
    InitRGBAAverage(sum, TColorBlendMode::cbOpaque);
    AddRGBAAverageSample(sum, TRGBAColor::FromValue(v), 256);
    EXPECT_EQ(GetRGBAAverage(sum).Value(), v);
  }
  // Large weights (a big anti-aliasing kernel) must not wrap the sums' products.
  InitRGBAAverage(sum, TColorBlendMode::cbOpaque);
  AddRGBAAverageSample(sum, white, 70000);
  AddRGBAAverageSample(sum, white, 70000);
  EXPECT_EQ(GetRGBAAverage(sum).Value(), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace zt
