// Strips terminated from another thread and resumed: where they stop, what they calculate again, and that the
// finished image is the uninterrupted one.

#include <gtest/gtest.h>

#include "engine/tests/StripFixture.h"

namespace zt {
namespace {

using testing::TStripDriver;
using testing::TStripRun;

TEST(StripThreads, ALinearStripRecalculatesTheInterruptedPixel) {
  TStripDriver driver;
  TStripRun run(fmLinear, 30, 20, testing::DistinctIndex, {4, 2, 24, 18}, TLayerImageFormat::lfIndex, &driver);
  EXPECT_TRUE(driver.ComputeOnce(*run.Strip, 25));
  EXPECT_EQ(run.Strip->Status(), TComputeStatus::csInterrupted);
  EXPECT_EQ(run.Strip->LastPass(), 0);
  EXPECT_EQ(run.Strip->LastPixel().X, 8);  // the 25th pixel: the 5th of the second row
  EXPECT_EQ(run.Strip->LastPixel().Y, 3);
  EXPECT_EQ(run.Statistics.Processed(), 24);
  EXPECT_FALSE(driver.ComputeOnce(*run.Strip, 0));
  EXPECT_EQ(run.Strip->Status(), TComputeStatus::csFinished);
  EXPECT_EQ(run.Evaluator->Evaluations(8, 3), 2);
  EXPECT_EQ(run.Evaluator->Evaluations(7, 3), 1);
  EXPECT_EQ(run.Evaluator->Evaluations(9, 3), 1);
  EXPECT_EQ(run.Statistics.Processed(), 20 * 16);

  TStripRun plain(fmLinear, 30, 20, testing::DistinctIndex, {4, 2, 24, 18});
  plain.Strip->Compute();
  EXPECT_TRUE(run.SamePixels(plain));
}

TEST(StripThreads, AMultiPassStripResumesInThePassAndBlockRowWhereItStopped) {
  // 40 x 30: three passes; 20 first-pass blocks of 8, 60 pixels refining them, then blocks of 4.
  TStripDriver driver;
  TStripRun run(fmMultiPass, 40, 30, testing::DistinctIndex, {}, TLayerImageFormat::lfIndex, &driver);
  ASSERT_TRUE(driver.ComputeOnce(*run.Strip, 7));
  EXPECT_EQ(run.Strip->LastPass(), 3);
  EXPECT_EQ(run.Strip->LastPixel().X, 8);
  EXPECT_EQ(run.Strip->LastPixel().Y, 8);
  // Resumed at that block: the 14 first-pass blocks after it, 60, then the 13th block of 4 (row 1, column 2).
  ASSERT_TRUE(driver.ComputeOnce(*run.Strip, 14 + 60 + 12 * 3 + 2));
  EXPECT_EQ(run.Strip->LastPass(), 1);
  EXPECT_EQ(run.Strip->LastPixel().X, 8);
  EXPECT_EQ(run.Strip->LastPixel().Y, 4);
  EXPECT_FALSE(driver.ComputeOnce(*run.Strip, 0));
  EXPECT_EQ(run.Evaluator->Evaluations(8, 8), 2);
  EXPECT_EQ(run.Evaluator->Evaluations(16, 8), 1);
  for (auto [x, y] : {std::pair{10, 6}, {10, 4}, {8, 6}}) EXPECT_EQ(run.Evaluator->Evaluations(x, y), 2) << x << ", " << y;
  EXPECT_EQ(run.Evaluator->Evaluations(6, 6), 1);
  EXPECT_EQ(run.Evaluator->Evaluations(12, 6), 1);

  TStripRun plain(fmLinear, 40, 30, testing::DistinctIndex);
  plain.Strip->Compute();
  EXPECT_TRUE(run.SamePixels(plain));
}

TEST(StripThreads, StripsStoppedHundredsOfTimesEndWithTheUninterruptedImage) {
  struct TCase {
    TMethod Method;
    testing::TFunctionEvaluator::TIndexFunction Index;
    TRect Area;
  };
  // Guessing only where its guesses are right: a block redone after a stop may skip filling sub-blocks.
  for (const TCase& c : {TCase{fmLinear, testing::DistinctIndex, {3, 1, 61, 43}},
                         TCase{fmMultiPass, testing::DistinctIndex, {0, 0, 64, 48}},
                         TCase{fmGuessing, testing::RectanglesIndex, {0, 0, 96, 70}}}) {
    TStripRun plain(c.Method, c.Area.Right + 2, c.Area.Bottom + 1, c.Index, c.Area);
    plain.Strip->Compute();
    // A stop that comes as a pixel ends counts it once, though the pixel is calculated again.
    for (const bool afterEvaluation : {false, true}) {
      TStripDriver driver;
      driver.StopAfterEvaluation = afterEvaluation;
      TStripRun run(c.Method, c.Area.Right + 2, c.Area.Bottom + 1, c.Index, c.Area, TLayerImageFormat::lfIndex,
                    &driver);
      const std::int32_t interruptions = driver.RunRandom(*run.Strip, 20, 7 + c.Method);
      EXPECT_GT(interruptions, 100) << c.Method;
      EXPECT_TRUE(run.SamePixels(plain)) << c.Method;
      EXPECT_EQ(run.Statistics.Processed(), plain.Statistics.Processed()) << c.Method << " " << afterEvaluation;
      EXPECT_EQ(run.Statistics.Calculated(), plain.Statistics.Calculated()) << c.Method << " " << afterEvaluation;
    }
  }
}

TEST(StripThreads, AnAntiAliasingPassStoppedHundredsOfTimesEndsWithTheUninterruptedBuffer) {
  auto antiAlias = [](TStripDriver* driver) {
    auto run = std::make_unique<TStripRun>(fmLinear, 31, 21, testing::InsideIndex, TRect{},
                                           TLayerImageFormat::lfFloatColor, driver);
    run->Strip->Compute();
    run->Image.CreatePostProcessingBuffer();
    run->Strip->SetArea({1, 1, 30, 20});
    run->Strip->AntiAliasing().SetEnabled(true);
    run->Strip->AntiAliasing().SetSubdivisions(TAntiAliasingSubdivisions::aa2x2);
    run->Strip->AntiAliasing().SetDepth(2);
    run->Strip->AntiAliasing().SetThreshold(0.1);
    return run;
  };
  auto plain = antiAlias(nullptr);
  plain->Strip->Compute();
  plain->Image.ReleasePostProcessingBuffer();
  for (const bool afterEvaluation : {false, true}) {
    TStripDriver driver;
    driver.StopAfterEvaluation = afterEvaluation;
    auto stopped = antiAlias(&driver);
    EXPECT_GT(driver.RunRandom(*stopped->Strip, 30, 3), 100);
    stopped->Image.ReleasePostProcessingBuffer();
    EXPECT_TRUE(stopped->SamePixels(*plain));
    EXPECT_EQ(stopped->Statistics.Processed(), plain->Statistics.Processed()) << afterEvaluation;
  }
}

}  // namespace
}  // namespace zt
