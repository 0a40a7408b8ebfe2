// The pixel arithmetic of both merge engines: tables and every operation against an independent Python model on
// 100,000 random pixel triples (exactly), the edge cases of the modes, the integer HSL conversions, the agreement of
// the 32-bit and the float arithmetic, and five modes against ImageMagick's compositing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/merge/ByteMergeOperations.h"
#include "engine/merge/FloatMergeOperations.h"
#include "foundation/tests/TestEnvironment.h"

namespace zt::merge_operations {
namespace {

// ---- against the model ----

// One line of the model's output: the parameters, the three input lines and the expected result of each operation.
template <typename TPixel>
struct TModelLine {
  std::int32_t Value = 0, X = 0, Y = 0, Small = 0;
  std::uint8_t Fill[4] = {};  // R, G, B, A
  std::vector<TPixel> Base, Line, Mask;
  std::vector<std::vector<TPixel>> Expected;
};

constexpr int kModelOperations = 10 + 18;
const char* const kOperationNames[kModelOperations] = {
    "MultiplyAlpha", "BlendOpaque", "BlendByMask", "BlendTransparent", "ScaleAlpha", "CrossFade", "AlphaToGray",
    "FillBlocks",    "FillAlpha",   "FillColor",   "Multiply",         "Screen",     "Overlay",   "SoftLight",
    "HardLight",     "Darken",      "Lighten",     "Difference",       "Hue",        "Saturation", "Color",
    "Luminance",     "Addition",    "Subtraction", "HSLAddition",      "Red",        "Green",     "Blue"};

class TModelFile {
 public:
  TModelFile(const test::TScratchFolder& folder, const char* kind) {
    const std::string path = folder.Path(std::string(kind) + ".bin");
    const std::string command = "/usr/bin/python3 '" ZT_TEST_DATA "/merge_model.py' " + std::string(kind) + " '" + path + "'";
    Ok = std::system(command.c_str()) == 0;
    FIn.open(path, std::ios::binary);
    Ok = Ok && FIn.good();
  }

  template <typename T>
  void Read(T* data, std::size_t count) {
    FIn.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(count * sizeof(T)));
  }

  template <typename TPixel>
  std::vector<TModelLine<TPixel>> ReadLines() {
    std::int32_t lines = 0, width = 0;
    Read(&lines, 1);
    Read(&width, 1);
    std::vector<TModelLine<TPixel>> result(static_cast<std::size_t>(lines));
    for (TModelLine<TPixel>& line : result) {
      std::int32_t parameters[8];
      Read(parameters, 8);
      line.Value = parameters[0], line.X = parameters[1], line.Y = parameters[2], line.Small = parameters[3];
      for (int i = 0; i < 4; ++i) line.Fill[i] = static_cast<std::uint8_t>(parameters[4 + i]);
      for (auto* pixels : {&line.Base, &line.Line, &line.Mask}) {
        pixels->resize(static_cast<std::size_t>(width));
        Read(pixels->data(), pixels->size());
      }
      line.Expected.assign(kModelOperations, std::vector<TPixel>(static_cast<std::size_t>(width)));
      for (auto& expected : line.Expected) Read(expected.data(), expected.size());
    }
    return FIn.good() ? result : std::vector<TModelLine<TPixel>>{};
  }

  bool Ok = false;

 private:
  std::ifstream FIn;
};

// Runs every operation of one engine's arithmetic on copies of the model's layer lines; results must equal the
// model's bit for bit.
template <typename TPixel, typename TOps>
void ExpectModelResults(const std::vector<TModelLine<TPixel>>& lines, TOps ops) {
  ASSERT_FALSE(lines.empty());
  std::int64_t pixels = 0;
  for (int op = 0; op < kModelOperations; ++op) {
    int mismatches = 0;
    for (const TModelLine<TPixel>& m : lines) {
      std::vector<TPixel> line = m.Line;
      ops(op, m, line.data(), static_cast<std::int32_t>(line.size()));
      for (std::size_t i = 0; i < line.size(); ++i)
        if (std::memcmp(&line[i], &m.Expected[op][i], sizeof(TPixel)) != 0 && ++mismatches <= 3)
          ADD_FAILURE() << kOperationNames[op] << " differs from the model at pixel " << i << " (x " << m.X << ")";
      if (op == 0) pixels += static_cast<std::int64_t>(line.size());
    }
    EXPECT_EQ(mismatches, 0) << kOperationNames[op];
  }
  EXPECT_EQ(pixels, 100000);
}

// Operation N of the model on one line, for either arithmetic (the same names in both namespaces).
#define ZT_MODEL_OPERATIONS(NS)                                                                          \
  [](int op, const auto& m, auto* line, std::int32_t n) {                                                \
    const auto value = static_cast<std::uint8_t>(m.Value);                                               \
    switch (op) {                                                                                        \
      case 0: NS::MultiplyAlpha(line, m.Mask.data(), n); break;                                          \
      case 1: NS::BlendOpaque(m.Base.data(), line, n); break;                                            \
      case 2: NS::BlendByMask(m.Base.data(), line, m.Mask.data(), n); break;                             \
      case 3: NS::BlendTransparent(m.Base.data(), line, n); break;                                       \
      case 4: NS::ScaleAlpha(line, n, value); break;                                                     \
      case 5: NS::CrossFade(m.Base.data(), line, n, value); break;                                       \
      case 6: NS::AlphaToGray(line, n); break;                                                           \
      case 7: NS::FillBlocks(line, m.X, m.Y, n, m.Small != 0); break;                                    \
      case 8: NS::FillAlpha(line, n, value); break;                                                      \
      case 9: NS::FillColor(line, n, m.Fill[0], m.Fill[1], m.Fill[2], m.Fill[3]); break;                 \
      default: NS::ApplyMergeMode(m.Base.data(), line, n, static_cast<TMergeMode>(op - 10 + 2)); break;  \
    }                                                                                                    \
  }

TEST(ByteMergeOperations, TablesAndEveryOperationEqualTheModel) {
  test::TScratchFolder folder;
  TModelFile model(folder, "bytes");
  ASSERT_TRUE(model.Ok);
  std::vector<std::uint8_t> mul(65536), div(65536), mod60(512);
  std::vector<std::uint16_t> div60(16384);
  model.Read(mul.data(), mul.size());
  model.Read(div.data(), div.size());
  model.Read(mod60.data(), mod60.size());
  model.Read(div60.data(), div60.size());
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) {
      ASSERT_EQ(bytemerge::MulTable()[i][j], mul[i * 256 + j]) << i << ' ' << j;
      ASSERT_EQ(bytemerge::DivTable()[i][j], div[i * 256 + j]) << i << ' ' << j;
    }
  EXPECT_EQ(std::memcmp(bytemerge::Mod60Table().data(), mod60.data(), mod60.size()), 0);
  EXPECT_EQ(std::memcmp(bytemerge::Div60Table().data(), div60.data(), div60.size() * 2), 0);
  // Ties of the "over" share round to even.
  EXPECT_EQ(bytemerge::DivTable()[60][60], 144);
  EXPECT_EQ(bytemerge::DivTable()[34][30], 128);
  EXPECT_EQ(bytemerge::DivTable()[0][77], 255);

  ExpectModelResults(model.ReadLines<TRGBAColor>(), ZT_MODEL_OPERATIONS(bytemerge));
}

TEST(FloatMergeOperations, EveryOperationEqualsTheModel) {
  test::TScratchFolder folder;
  TModelFile model(folder, "floats");
  ASSERT_TRUE(model.Ok);
  ExpectModelResults(model.ReadLines<TFloatColor>(), ZT_MODEL_OPERATIONS(floatmerge));
}

#undef ZT_MODEL_OPERATIONS

// ---- edge cases ----

TRGBAColor Pixel(int r, int g, int b, int a = 255) {
  return {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r),
          static_cast<std::uint8_t>(a)};
}

TRGBAColor ByteMode(TMergeMode mode, TRGBAColor layer, TRGBAColor base) {
  bytemerge::ApplyMergeMode(&base, &layer, 1, mode);
  return layer;
}

TFloatColor FloatMode(TMergeMode mode, TFloatColor layer, TFloatColor base) {
  floatmerge::ApplyMergeMode(&base, &layer, 1, mode);
  return layer;
}

TEST(ByteMergeOperations, ModeEdgeCases) {
  using enum TMergeMode;
  const auto& mul = bytemerge::MulTable();
  struct TCase {
    TMergeMode Mode;
    TRGBAColor Layer, Base, Expected;
  } cases[] = {
      {mmMultiply, Pixel(10, 200, 77), Pixel(255, 255, 255), Pixel(10, 200, 77)},
      {mmMultiply, Pixel(10, 200, 77), Pixel(0, 0, 0), Pixel(0, 0, 0)},
      {mmScreen, Pixel(10, 200, 77), Pixel(0, 0, 0), Pixel(10, 200, 77)},
      // Overlay takes its branch from the base, soft light from the layer: 127 is the lower one.
      {mmOverlay, Pixel(90, 90, 90), Pixel(127, 128, 0), Pixel(mul[90][254], 255 - mul[165][254], 0)},
      {mmSoftLight, Pixel(127, 128, 0), Pixel(40, 40, 40), Pixel(mul[254][40], 255 - mul[254][215], mul[127][40])},
      {mmSubtraction, Pixel(100, 50, 200), Pixel(60, 80, 200), Pixel(0, 30, 0)},
      {mmAddition, Pixel(100, 200, 0), Pixel(100, 100, 0), Pixel(200, 255, 0)},
      {mmRed, Pixel(1, 2, 3), Pixel(4, 5, 6), Pixel(1, 5, 6)},
      // Modes change the colour only: the layer keeps its alpha.
      {mmDifference, Pixel(10, 200, 77, 30), Pixel(20, 100, 77, 99), Pixel(10, 100, 0, 30)},
      {mmLuminance, Pixel(0, 0, 0, 30), Pixel(255, 0, 0, 99), Pixel(0, 0, 0, 30)},
      // Normal and pass-through leave the layer's colours untouched.
      {mmNormal, Pixel(1, 2, 3, 4), Pixel(9, 9, 9), Pixel(1, 2, 3, 4)},
      {mmPassThrough, Pixel(1, 2, 3, 4), Pixel(9, 9, 9), Pixel(1, 2, 3, 4)},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ByteMode(c.Mode, c.Layer, c.Base).Value(), c.Expected.Value()) << static_cast<int>(c.Mode);

  // Over a fully transparent base the layer keeps its colour and alpha; a transparent layer gives the base.
  TRGBAColor base = Pixel(9, 8, 7, 0), line = Pixel(200, 100, 50, 80);
  bytemerge::BlendTransparent(&base, &line, 1);
  EXPECT_EQ(line.Value(), Pixel(200, 100, 50, 80).Value());
  base = Pixel(9, 8, 7, 60), line = Pixel(200, 100, 50, 0);
  bytemerge::BlendTransparent(&base, &line, 1);
  EXPECT_EQ(line.Value(), base.Value());
  bytemerge::FillColor(&line, 1, 0, 0, 0, 0);
  EXPECT_EQ(line.Value(), 0u);
}

TEST(ByteMergeOperations, IntegerHSL) {
  struct TCase {
    TRGBAColor Color;
    int H, S, L;
  } cases[] = {{Pixel(255, 0, 0), 0, 255, 127},
               {Pixel(0, 255, 0), 120, 255, 127},
               {Pixel(0, 0, 255), 240, 255, 127},
               {Pixel(90, 90, 90), 0, 0, 90},
               {Pixel(255, 0, 255), 300, 255, 127},
               {Pixel(200, 150, 100), 30, 121, 150}};
  for (const TCase& c : cases) {
    const THSLColor hsl = bytemerge::RGBToHSL(c.Color);
    EXPECT_EQ(hsl.H, c.H) << c.Color.Value();
    EXPECT_EQ(hsl.S, c.S) << c.Color.Value();
    EXPECT_EQ(hsl.L, c.L) << c.Color.Value();
    EXPECT_EQ(bytemerge::RGBToHue(c.Color), c.H);
    const THSLColor satLum = bytemerge::RGBToSatLum(c.Color);
    EXPECT_EQ(satLum.H, 0);
    EXPECT_EQ(satLum.S, c.S);
    EXPECT_EQ(satLum.L, c.L);
  }
  // The darkest colours have lightness 0 and so no hue, except for the hue-only conversion.
  EXPECT_EQ(bytemerge::RGBToHSL(Pixel(0, 1, 0)).H, 0);
  EXPECT_EQ(bytemerge::RGBToHue(Pixel(0, 1, 0)), 120);
  // Pure red does not come back exactly: v = 127 x 510 div 255.
  EXPECT_EQ(bytemerge::HSLToRGB({0, 255, 127}).Value(), Pixel(254, 0, 0, 0).Value());
  EXPECT_EQ(bytemerge::HSLToRGB({0, 0, 0}).Value(), 0u);
  // HSL addition: hue 300 onto hue 90 wraps to 30.
  const TRGBAColor sum = ByteMode(TMergeMode::mmHSLAddition, Pixel(255, 0, 255), Pixel(127, 255, 0));
  EXPECT_EQ(bytemerge::RGBToHSL(sum).H, 30);
}

TEST(FloatMergeOperations, EdgeCases) {
  using enum TMergeMode;
  TFloatColor base{0.2f, 0.4f, 0.6f, 0}, line{0.9f, 0.8f, 0.7f, 0};
  floatmerge::BlendTransparent(&base, &line, 1);
  EXPECT_EQ(line.R, 0.2f);
  EXPECT_EQ(line.B, 0.6f);
  EXPECT_EQ(line.A, 0.0f);

  const TFloatColor added = FloatMode(mmAddition, {0.7f, -0.5f, 0.2f, 0.3f}, {0.6f, 0.1f, 0.1f, 1});
  EXPECT_EQ(added.R, 1.0f);
  EXPECT_EQ(added.G, static_cast<float>(-0.5 + double{0.1f}));  // no lower clamp
  EXPECT_EQ(added.A, 0.3f);
  const TFloatColor subtracted = FloatMode(mmSubtraction, {0.9f, 0.1f, 0.2f, 1}, {0.6f, 1.5f, 0.2f, 1});
  EXPECT_EQ(subtracted.R, 0.0f);
  EXPECT_EQ(subtracted.G, static_cast<float>(1.5 - double{0.1f}));  // no upper clamp
  EXPECT_EQ(subtracted.B, 0.0f);
  // Multiply, for one, clamps nothing.
  EXPECT_EQ(FloatMode(mmMultiply, {2, 0, 0, 1}, {0.75f, 0, 0, 1}).R, 1.5f);
  // Soft light at 0.5 takes the upper branch: 1 - 1.0 x (1 - B) = B.
  EXPECT_EQ(FloatMode(mmSoftLight, {0.5f, 0.5f, 0.5f, 1}, {0.25f, 0.3f, 1, 1}).R, 0.25f);
  // HSL addition: hue 5.5 (sextants) onto hue 1 gives 0.5; red is the base, so saturation and lightness stay.
  float r, g, b;
  FloatHSLToRGB(5.5f, 1, 0.5f, r, g, b);
  const TFloatColor hsl = FloatMode(mmHSLAddition, {r, g, b, 1}, {1, 1, 0, 1});
  EXPECT_FLOAT_EQ(FloatRGBToHue(hsl.R, hsl.G, hsl.B), 0.5f);
  TFloatColor white;
  floatmerge::FillColor(&white, 1, 255, 255, 255, 255);
  EXPECT_EQ(white.R, 1.0f);
  EXPECT_EQ(white.A, 1.0f);
}

// ---- the two arithmetics side by side ----

// The largest difference, in 1/255 steps, between the 32-bit result of Mode and the float one on the same
// pixels (as bytes / 255), over random pixels; pixels for which Skip says yes are left out.
int LargestDifference(TMergeMode mode, const std::function<bool(TRGBAColor, TRGBAColor)>& skip) {
  std::mt19937 random(static_cast<unsigned>(mode));
  std::uniform_int_distribution<int> byte(0, 255);
  int largest = 0;
  for (int n = 0; n < 20000; ++n) {
    const TRGBAColor layer = Pixel(byte(random), byte(random), byte(random), byte(random));
    const TRGBAColor base = Pixel(byte(random), byte(random), byte(random), 255);
    if (skip(layer, base)) continue;
    const TRGBAColor viaBytes = ByteMode(mode, layer, base);
    const TRGBAColor viaFloats = FloatColorToRGBA(FloatMode(mode, RGBAToFloatColor(layer), RGBAToFloatColor(base)));
    for (auto channel : {&TRGBAColor::R, &TRGBAColor::G, &TRGBAColor::B, &TRGBAColor::A})
      largest = std::max(largest, std::abs(int{viaBytes.*channel} - int{viaFloats.*channel}));
  }
  return largest;
}

TEST(MergeOperations, ByteAndFloatModesAgree) {
  using enum TMergeMode;
  const auto none = [](TRGBAColor, TRGBAColor) { return false; };
  // Overlay switches on the base, soft and hard light on the layer: at 128 in bytes, 0.5 (127.5) in floats.
  const auto nearThreshold = [](std::uint8_t v) { return v == 127 || v == 128; };
  const auto baseThreshold = [&](TRGBAColor, TRGBAColor b) {
    return nearThreshold(b.R) || nearThreshold(b.G) || nearThreshold(b.B);
  };
  const auto layerThreshold = [&](TRGBAColor l, TRGBAColor) {
    return nearThreshold(l.R) || nearThreshold(l.G) || nearThreshold(l.B);
  };
  for (TMergeMode mode : {mmMultiply, mmScreen, mmDarken, mmLighten, mmDifference, mmAddition, mmSubtraction, mmRed,
                          mmGreen, mmBlue})
    EXPECT_LE(LargestDifference(mode, none), 1) << static_cast<int>(mode);
  EXPECT_LE(LargestDifference(mmOverlay, baseThreshold), 1);
  EXPECT_LE(LargestDifference(mmSoftLight, layerThreshold), 1);
  EXPECT_LE(LargestDifference(mmHardLight, layerThreshold), 1);
  // The HSL modes truncate hue (in degrees), saturation and lightness to integers on the way, and HSL addition
  // takes 128 for the neutral saturation and lightness where the floats take 0.5.
  for (TMergeMode mode : {mmHue, mmSaturation, mmColor, mmLuminance})
    EXPECT_LE(LargestDifference(mode, none), 5) << static_cast<int>(mode);
  EXPECT_LE(LargestDifference(mmHSLAddition, none), 11);
}

// An opaque picture as a binary PPM file (red, green, blue).
std::string WritePPM(const test::TScratchFolder& folder, const std::string& name, const std::vector<TRGBAColor>& pixels,
                     int width) {
  std::string text = "P6\n" + std::to_string(width) + " " + std::to_string(pixels.size() / width) + "\n255\n";
  for (const TRGBAColor& p : pixels) text += {static_cast<char>(p.R), static_cast<char>(p.G), static_cast<char>(p.B)};
  return folder.Write(name, text);
}

std::vector<TRGBAColor> ReadPPM(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  in >> magic >> width >> height >> maximum;
  in.get();
  std::vector<TRGBAColor> pixels;
  if (magic != "P6" || maximum != 255) return pixels;
  for (int i = 0; i < width * height; ++i) {
    char rgb[3];
    if (!in.read(rgb, 3)) return {};
    pixels.push_back(Pixel(static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
                           static_cast<std::uint8_t>(rgb[2])));
  }
  return pixels;
}

TEST(ByteMergeOperations, OpaqueModesAgreeWithImageMagick) {
  constexpr int kSide = 64;
  std::mt19937 random(44);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<TRGBAColor> base(kSide * kSide), layer(kSide * kSide);
  for (auto* pixels : {&base, &layer})
    for (TRGBAColor& p : *pixels) p = Pixel(byte(random), byte(random), byte(random));
  test::TScratchFolder folder;
  const std::string basePath = WritePPM(folder, "base.ppm", base, kSide);
  const std::string layerPath = WritePPM(folder, "layer.ppm", layer, kSide);
  const std::pair<TMergeMode, const char*> modes[] = {{TMergeMode::mmMultiply, "Multiply"},
                                                      {TMergeMode::mmScreen, "Screen"},
                                                      {TMergeMode::mmDarken, "Darken"},
                                                      {TMergeMode::mmLighten, "Lighten"},
                                                      {TMergeMode::mmDifference, "Difference"}};
  for (const auto& [mode, name] : modes) {
    // The first picture is the destination, the second the source composed onto it.
    const std::string out = folder.Path(std::string(name) + ".ppm");
    const std::string command = "/usr/bin/convert '" + basePath + "' '" + layerPath + "' -compose " + name +
                                " -composite '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<TRGBAColor> composed = ReadPPM(out);
    ASSERT_EQ(composed.size(), base.size()) << name;
    std::vector<TRGBAColor> merged = layer;
    bytemerge::ApplyMergeMode(base.data(), merged.data(), static_cast<std::int32_t>(merged.size()), mode);
    int largest = 0;
    for (std::size_t i = 0; i < merged.size(); ++i)
      for (auto channel : {&TRGBAColor::R, &TRGBAColor::G, &TRGBAColor::B})
        largest = std::max(largest, std::abs(int{merged[i].*channel} - int{composed[i].*channel}));
    EXPECT_LE(largest, 1) << name;
  }
}

}  // namespace
}  // namespace zt::merge_operations
