// The anti-aliasing pass: its weight table and sizes, the cases that calculate nothing or everything, and the
// output of strips against an independent Python model over the same colour pattern.

#include "engine/calculation/AntiAliasing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tests/StripFixture.h"
#include "foundation/streams/Stream.h"

namespace zt {
namespace {

using testing::TFunctionEvaluator;
using testing::TStripRun;

TEST(AntiAliasing, WeightTableFallsFromTheCentreAndIsSymmetric) {
  // Entries are read as [i * 4 + j] with i and j from 0 to the subdivision count. The row stride
  // is 4 for 2x2 as well, so its centre is entry 5 and its corners are 0, 2, 8 and 10.
  const TAntiAliasingFactorTable two = AntiAliasingFactorTable(2);
  EXPECT_DOUBLE_EQ(two[1 * 4 + 1], 0.918);
  // The exponential is scaled to give 1 at distance term 0 and 0 at term 1, then multiplied by the
  // centre weight. At 0.5 this is (1 - 0.6234 / 0.8582) * 0.918, about 0.251.
  const double corner = (1 - (1 - std::exp(-1.953 * 0.5)) / (1 - std::exp(-1.953))) * 0.918;
  for (std::int32_t i : {0, 2})
    for (std::int32_t j : {0, 2}) EXPECT_NEAR(two[i * 4 + j], corner, 1e-15);
  EXPECT_GT(two[1], two[0]);
  const TAntiAliasingFactorTable three = AntiAliasingFactorTable(3);
  for (std::int32_t i = 0; i <= 3; ++i)
    for (std::int32_t j = 0; j <= 3; ++j) {
      // Equality is exact here: the table must be the same when transposed and when turned by half
      // a circle, down to the last bit.
      EXPECT_EQ(three[i * 4 + j], three[j * 4 + i]);
      EXPECT_EQ(three[i * 4 + j], three[(3 - i) * 4 + (3 - j)]);
      EXPECT_GE(three[i * 4 + j], 0);
    }
}

TEST(AntiAliasing, DepthIsClampedAndTheRowCacheKeepsWithin2MiB) {
  struct TCase {
    TAntiAliasingSubdivisions Subdivisions;
    std::int32_t Depth, PixelSize;
  };
  // The size is the subdivision count raised to the depth, with the depth held between 1 and 4: 0
  // and -4 both give 2^1 = 2, 9 gives 2^4 = 16, and 3x3 at depth 4 gives 3^4 = 81.
  for (const TCase& c : {TCase{TAntiAliasingSubdivisions::aa2x2, 0, 2}, TCase{TAntiAliasingSubdivisions::aa2x2, -4, 2},
                         TCase{TAntiAliasingSubdivisions::aa2x2, 9, 16}, TCase{TAntiAliasingSubdivisions::aa3x3, 1, 3},
                         TCase{TAntiAliasingSubdivisions::aa3x3, 4, 81}}) {
    TAntiAliasingSettings settings;
    settings.SetSubdivisions(c.Subdivisions);
    settings.SetDepth(c.Depth);
    EXPECT_EQ(TComputeAntiAliasing::PixelSize(settings), c.PixelSize) << c.Depth;
  }
  // A row holds at most 131072 fine positions, which at 16 bytes for four floats is 2 MiB. With 81
  // positions per pixel that allows 131072 / 81 = 1618 pixels, with 2 it allows 65536, and a width
  // of 700 already fits and is kept.
  EXPECT_EQ(TComputeAntiAliasing::LineWidth(81, 5000), 1618);
  EXPECT_EQ(TComputeAntiAliasing::LineWidth(81, 700), 700);
  EXPECT_EQ(TComputeAntiAliasing::LineWidth(2, 100000), 65536);
}

// A float image of the colour pattern (or Color), ready for anti-aliasing strips.
struct TAntiAliasingRun : TStripRun {
  TAntiAliasingRun(std::int32_t width, std::int32_t height,
                   TFunctionEvaluator::TColorFunction color = testing::PatternColor)
      : TStripRun(fmLinear, width, height, testing::InsideIndex, {}, TLayerImageFormat::lfFloatColor) {
    Replace(std::move(color));
    // This pass draws the image points themselves, which the anti-aliasing passes later read as
    // pixel corners, so it has to come before them.
    Strip->Compute();
    Image.CreatePostProcessingBuffer();
    // An output pixel lies between four image points, so the output is one column and one row
    // smaller than the image: 14 x 10 points give 13 x 9 pixels.
    Statistics.Start((width - 1) * (height - 1), 100);
    Statistics.SetAntiAliasing(true);
  }

  void Replace(TFunctionEvaluator::TColorFunction color) {
    auto evaluator = std::make_unique<TFunctionEvaluator>(testing::InsideIndex, std::move(color));
    // The pointer is taken before the move hands ownership on. It serves only to read the
    // counters, and a later Replace points it at the new evaluator.
    Evaluator = evaluator.get();
    Strip = CreateCompute(fmLinear, std::move(evaluator), Image, List, Statistics);
    Strip->SetArea({0, 0, Image.Width(), Image.Height()});
  }

  // Strips over the output, split at column Split (none when 0), each with its own evaluator.
  void AntiAlias(const TAntiAliasingSettings& settings, TColorBlendMode mode, std::int32_t split = 0) {
    const std::int32_t w = Image.Width() - 1, h = Image.Height() - 1;
    // The right edge is exclusive, so 16 points split at 5 give columns 0 to 4 and 5 to 14. The
    // point column 5 is a corner for pixels on both sides. A split has to lie inside the output
    // width.
    std::vector<TRect> areas{{0, 0, split ? split : w, h}};
    if (split) areas.push_back({split, 0, w, h});
    for (const TRect& area : areas) {
      // The same Strip calculates the areas one after the other, the left one first.
      Strip->SetArea(area);
      Strip->AntiAliasing().Assign(settings);
      Strip->SetColorBlendMode(mode);
      Strip->Compute();
    }
  }

  std::vector<TFloatColor> Output() const {
    const std::int32_t w = Image.Width() - 1, h = Image.Height() - 1;
    TMemoryStream stream;
    Image.SavePostProcessingBufferToStream(stream, {0, 0, w, h});
    std::vector<TFloatColor> colors(static_cast<std::size_t>(w) * h);
    // The copy needs w * h packed colours in the stream, row by row, which is why callers find a
    // pixel at y * w + x.
    std::memcpy(colors.data(), stream.Memory(), colors.size() * sizeof(TFloatColor));
    return colors;
  }
};

TAntiAliasingSettings Settings(TAntiAliasingSubdivisions subdivisions, std::int32_t depth, double threshold) {
  TAntiAliasingSettings settings;
  settings.SetEnabled(true);
  settings.SetSubdivisions(subdivisions);
  settings.SetDepth(depth);
  settings.SetThreshold(threshold);
  return settings;
}

// The expected colour of a pixel that needs no samples: its four corner points with equal weight.
// x and y must stay below the last column and row, because the next ones are read too.
TFloatColor CornerAverage(const TLayerImage& image, std::int32_t x, std::int32_t y, TColorBlendMode mode) {
  TColorAverage sum;
  InitColorAverage(sum, mode);
  for (auto [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
    AddColorAverageSample(sum, image.GetFloatColor(x + dx, y + dy), 1);
  return GetColorAverage(sum);
}

void ExpectNear(const TFloatColor& a, const TFloatColor& b, double tolerance, const std::string& where) {
  EXPECT_NEAR(a.R, b.R, tolerance) << where;
  EXPECT_NEAR(a.G, b.G, tolerance) << where;
  EXPECT_NEAR(a.B, b.B, tolerance) << where;
  EXPECT_NEAR(a.A, b.A, tolerance) << where;
}

TEST(AntiAliasing, SimilarCornersOrAHugeThresholdCalculateNothing) {
  const auto flat = [](double, double) { return TFloatColor{0.25f, 0.5f, 1.0f, 1.0f}; };
  for (const auto& [settings, color] :
       {std::pair{Settings(TAntiAliasingSubdivisions::aa2x2, 1, 0.01), TFunctionEvaluator::TColorFunction(flat)},
        std::pair{Settings(TAntiAliasingSubdivisions::aa3x3, 3, 1e30),
                  TFunctionEvaluator::TColorFunction(testing::PatternColor)}}) {
    TAntiAliasingRun run(14, 10, color);
    // A fresh evaluator starts its count after the image has been drawn, so Samples covers the
    // anti-aliasing pass alone.
    run.Replace(color);
    run.AntiAlias(settings, TColorBlendMode::cbTransparent);
    EXPECT_EQ(run.Evaluator->Samples(), 0);
    const std::vector<TFloatColor> output = run.Output();
    for (std::int32_t y = 0; y < 9; ++y)
      for (std::int32_t x = 0; x < 13; ++x)
        ExpectNear(output[y * 13 + x], CornerAverage(run.Image, x, y, TColorBlendMode::cbTransparent), 0,
                   std::to_string(x) + ", " + std::to_string(y));
    // Pixels settled by their corners alone still count as processed, or progress would not reach
    // the total of 117.
    EXPECT_EQ(run.Statistics.Processed(), 13 * 9);
    EXPECT_EQ(run.Statistics.Calculated(), 0);
  }
}

TEST(AntiAliasing, ThresholdZeroSamplesEveryFinestPositionOnce) {
  for (auto [subdivisions, depth] : {std::pair{TAntiAliasingSubdivisions::aa2x2, 2}, {TAntiAliasingSubdivisions::aa3x3, 2}}) {
    TAntiAliasingRun run(9, 7);
    run.Replace(testing::PatternColor);
    const TAntiAliasingSettings settings = Settings(subdivisions, depth, 0);
    run.AntiAlias(settings, TColorBlendMode::cbOpaque);
    const std::int64_t p = TComputeAntiAliasing::PixelSize(settings);
    // The fine grid over 8 x 6 pixels has (8p + 1) * (6p + 1) positions, since neighbouring pixels
    // share their edges. The 9 * 7 image points are already known and are not sampled again. For p
    // = 4 that leaves 33 * 25 - 63 = 762 samples, for p = 9 it leaves 73 * 55 - 63 = 3952.
    EXPECT_EQ(run.Evaluator->Samples(), (8 * p + 1) * (6 * p + 1) - 9 * 7) << p;
  }
}

std::vector<TFloatColor> ModelOutput(std::int32_t width, std::int32_t height, const TAntiAliasingSettings& s,
                                     TColorBlendMode mode) {
  std::ostringstream command;
  // Settings are read back from s, so a limit applied by a setter reaches the model too. The
  // stream prints six significant digits, enough for the thresholds used here; a longer one would
  // arrive rounded.
  command << "/usr/bin/python3 '" ZT_TEST_DATA "/antialiasing_model.py' " << width << ' ' << height << ' '
          << (s.Subdivisions() == TAntiAliasingSubdivisions::aa2x2 ? 2 : 3) << ' ' << s.Depth() << ' '
          << s.Threshold() << ' ' << (mode == TColorBlendMode::cbOpaque ? 1 : 0);
  std::vector<TFloatColor> colors;
  // If the pipe cannot be opened the result stays empty, and the caller's size check fails the
  // test.
  if (FILE* pipe = popen(command.str().c_str(), "r")) {
    TFloatColor c;
    while (std::fscanf(pipe, "%f %f %f %f", &c.R, &c.G, &c.B, &c.A) == 4) colors.push_back(c);
    // A model that breaks off midway also ends the reading loop, so its exit status is checked as
    // well.
    EXPECT_EQ(pclose(pipe), 0);
  }
  return colors;
}

TEST(AntiAliasing, StripsAgreeWithTheModel) {
  struct TCase {
    TAntiAliasingSubdivisions Subdivisions;
    std::int32_t Depth;
    double Threshold;
    TColorBlendMode Mode;
    std::int32_t Split;
  };
  // The cases cover both subdivisions and blend modes, whole and split outputs, threshold 0, and a
  // depth of 9, beyond the limit.
  const TCase cases[] = {
      {TAntiAliasingSubdivisions::aa2x2, 1, 0.2, TColorBlendMode::cbTransparent, 0},
      {TAntiAliasingSubdivisions::aa2x2, 3, 0.2, TColorBlendMode::cbOpaque, 5},
      {TAntiAliasingSubdivisions::aa3x3, 2, 0.1, TColorBlendMode::cbTransparent, 7},
      {TAntiAliasingSubdivisions::aa3x3, 2, 0, TColorBlendMode::cbOpaque, 0},
      {TAntiAliasingSubdivisions::aa2x2, 9, 0.6, TColorBlendMode::cbTransparent, 3},
  };
  for (const TCase& c : cases) {
    const std::int32_t width = 16, height = 11;
    TAntiAliasingRun run(width, height);
    const TAntiAliasingSettings settings = Settings(c.Subdivisions, c.Depth, c.Threshold);
    run.AntiAlias(settings, c.Mode, c.Split);
    const std::vector<TFloatColor> output = run.Output();
    const std::vector<TFloatColor> model = ModelOutput(width, height, settings, c.Mode);
    // This must stop the test, because the loop below indexes the model by the output's size, 15 *
    // 10 = 150.
    ASSERT_EQ(model.size(), output.size());
    // The index runs along rows of 15, so pixel 47 is column 2 of row 3.
    for (std::size_t i = 0; i < output.size(); ++i)
      ExpectNear(output[i], model[i], 2e-6, "pixel " + std::to_string(i) + " depth " + std::to_string(c.Depth));
  }
}

}  // namespace
}  // namespace zt
