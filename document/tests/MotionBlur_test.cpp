// Motion blur: the engine against a numpy model (data/motion_blur_model.py) in both blend modes over a motion
// field that differs at every corner, and the cases that show its shape: no motion, motion too short to blur,
// the reach of a four-pixel motion, and edges that gather samples from one side only.

#include "document/MotionBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "document/tests/ExportTestTools.h"
#include "engine/LayerImage.h"

namespace zt {
namespace {

using TPixelFunction = std::function<TFloatColor(std::int32_t x, std::int32_t y)>;

// Blurs an area of Width x Height of an image one pixel larger (as a render job's whole-window layer is) and
// answers the blurred area, row by row.
std::vector<TFloatColor> Blur(TMotionBlurEngine& engine, const TPixelFunction& pixel,
                              std::vector<TFloatColor>* source = nullptr) {
  const std::int32_t width = engine.Width(), height = engine.Height();
  TLayerImage image;
  image.SetFormat(TLayerImageFormat::lfFloatColor);
  image.Resize(width + 1, height + 1);
  for (std::int32_t y = 0; y <= height; ++y)
    for (std::int32_t x = 0; x <= width; ++x) {
      const TFloatColor color = pixel(x, y);
      *static_cast<TFloatColor*>(image.Address(x, y)) = color;
      if (source) source->push_back(color);
    }
  image.CreatePostProcessingBuffer();
  engine.CalculateMotionBlur(image);
  image.ReleasePostProcessingBuffer();
  std::vector<TFloatColor> result;
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x) result.push_back(image.GetFloatColor(x, y));
  return result;
}

TMotionBlurEngine Engine(std::int32_t width, std::int32_t height, TMappingMotionVector motion, double amount = 1) {
  TMotionBlurEngine engine;
  engine.SetWidth(width);
  engine.SetHeight(height);
  engine.SetMotionBlur(amount);
  engine.SetMotionField({motion, motion, motion, motion});
  return engine;
}

float MaxDifference(const std::vector<TFloatColor>& a, const std::vector<TFloatColor>& b) {
  EXPECT_EQ(a.size(), b.size());
  float most = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    most = std::max({most, std::fabs(a[i].R - b[i].R), std::fabs(a[i].G - b[i].G), std::fabs(a[i].B - b[i].B),
                     std::fabs(a[i].A - b[i].A)});
  return most;
}

TEST(MotionBlur, TheEngineBlursAsTheNumpyModelInBothBlendModes) {
  test::TScratchFolder folder;
  std::mt19937 random(48);
  std::uniform_real_distribution<float> channel(0, 1);
  // Some fully transparent pixels, and channels a little outside 0..1 that the average clamps.
  auto pixel = [&](std::int32_t, std::int32_t) {
    const float a = random() % 5 == 0 ? 0 : channel(random);
    return TFloatColor{channel(random), channel(random) * 1.1f, channel(random) - 0.05f, a};
  };
  for (TColorBlendMode mode : {TColorBlendMode::cbOpaque, TColorBlendMode::cbTransparent}) {
    const bool opaque = mode == TColorBlendMode::cbOpaque;
    SCOPED_TRACE(opaque ? "opaque" : "transparent");
    TMotionBlurEngine engine;
    engine.SetWidth(23);
    engine.SetHeight(17);
    engine.SetMotionBlur(0.8);
    engine.SetColorBlendMode(mode);
    const TMappingMotionField field{{{3.1, 1.2}, {-2.3, 4.4}, {0.7, -1.9}, {5.3, 5.6}}};
    engine.SetMotionField(field);
    std::vector<TFloatColor> source;
    std::int32_t progress = 0;
    engine.OnProgress = [&](std::int32_t processed, std::int32_t total) {
      EXPECT_EQ(processed, progress + 1);
      EXPECT_EQ(total, 23 * 17);
      progress = processed;
    };
    const std::vector<TFloatColor> blurred = Blur(engine, pixel, &source);
    EXPECT_EQ(progress, 23 * 17);
    const std::string in = folder.Path("in"), out = folder.Path("out");
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(source.data()), static_cast<std::streamsize>(source.size() * 16));
    std::vector<std::string> arguments = {in, out, "23", "17", opaque ? "opaque" : "transparent", "0.8"};
    for (const TMappingMotionVector& v : field) {
      arguments.push_back(std::to_string(v.X));
      arguments.push_back(std::to_string(v.Y));
    }
    test::DataTool("motion_blur_model.py", arguments);
    std::vector<TFloatColor> model(blurred.size());
    std::ifstream(out, std::ios::binary).read(reinterpret_cast<char*>(model.data()), static_cast<std::streamsize>(model.size() * 16));
    EXPECT_LT(MaxDifference(blurred, model), 2e-5f);
  }
}

TEST(MotionBlur, NoMotionOrMotionTooShortKeepsEveryPixelsColour) {
  auto pixel = [](std::int32_t x, std::int32_t y) { return TFloatColor{x * 0.05f, y * 0.07f, 0.5f, 1}; };
  const struct {
    TMappingMotionVector Motion;
    double Amount;
  } cases[] = {{{0, 0}, 1}, {{1.0 / 3, 0}, 1}, {{0.2, -0.2}, 1}, {{9, 9}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Motion.X) + ", " + std::to_string(c.Motion.Y) + " x " + std::to_string(c.Amount));
    TMotionBlurEngine engine = Engine(16, 12, c.Motion, c.Amount);
    EXPECT_EQ(engine.BlurReach(c.Amount * std::hypot(c.Motion.X, c.Motion.Y)), 0);
    const std::vector<TFloatColor> blurred = Blur(engine, pixel);
    std::vector<TFloatColor> expected;
    for (std::int32_t y = 0; y < 12; ++y)
      for (std::int32_t x = 0; x < 16; ++x) expected.push_back(pixel(x, y));
    // Passed once through the linear-light average.
    EXPECT_LT(MaxDifference(blurred, expected), 1e-6f);
  }
}

TEST(MotionBlur, AFourPixelMotionReachesSixPixelsAndEdgesGatherFromOneSide) {
  TMotionBlurEngine engine = Engine(30, 24, {4, 0});
  EXPECT_EQ(engine.BlurReach(4), 6);  // sigma 2, three of them
  EXPECT_EQ(engine.BlurReach(40), 6);  // at most a quarter of the smaller side
  EXPECT_EQ(Engine(30, 20, {4, 0}).BlurReach(40), 5);
  // White only in column 0 (and column 7): pixel 0 of a row sees its own white and six black samples to its right.
  const std::vector<TFloatColor> blurred = Blur(engine, [](std::int32_t x, std::int32_t) {
    return x == 0 || x == 7 ? TFloatColor{1, 1, 1, 1} : TFloatColor{0, 0, 0, 1};
  });
  double weights = 1;
  for (int i = 1; i <= 6; ++i) weights += std::exp(-i * i / 8.0);
  EXPECT_NEAR(blurred[0].R, std::pow(1 / weights, 1 / 2.2), 1e-5);
  // Pixel 1 sees the white column at distance 1 on its left and at distance 6 on its right.
  const double both = std::exp(-1 / 8.0) + std::exp(-36 / 8.0);
  EXPECT_NEAR(blurred[1].R, std::pow(both / (weights + std::exp(-1 / 8.0)), 1 / 2.2), 1e-5);
  // Rows do not mix with a horizontal motion.
  EXPECT_FLOAT_EQ(blurred[30 * 5].R, blurred[0].R);
}

TEST(MotionBlur, InTransparentModeATransparentNeighbourLowersAlphaButNotColour) {
  TMotionBlurEngine engine = Engine(24, 24, {2, 0});
  engine.SetColorBlendMode(TColorBlendMode::cbTransparent);
  const std::vector<TFloatColor> blurred = Blur(engine, [](std::int32_t x, std::int32_t) {
    return x % 2 == 0 ? TFloatColor{0.25f, 0.5f, 1, 1} : TFloatColor{1, 0, 0, 0};
  });
  const TFloatColor& p = blurred[24 * 3 + 10];
  EXPECT_NEAR(p.R, 0.25, 1e-5);
  EXPECT_NEAR(p.G, 0.5, 1e-5);
  EXPECT_NEAR(p.B, 1, 1e-5);
  EXPECT_GT(p.A, 0.3);
  EXPECT_LT(p.A, 0.9);
}

}  // namespace
}  // namespace zt
