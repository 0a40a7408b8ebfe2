// Render job progress: the fractions of a frame through layers and their anti-aliasing passes, blocks and the
// post-processing phase, the frame text, and the pixel counts of jobs that are idle.

#include "document/RenderProgress.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "document/RenderJob.h"
#include "document/tests/ExportTestTools.h"

namespace zt {
namespace {

// One frame of one block of a 99 x 99 window, one layer that is calculated in blocks.
TRenderProgressState OneLayer(double progress) {
  TRenderProgressState s;
  s.WindowWidth = s.WindowHeight = s.BlockHeight = 99;
  s.BlockCount = 1;
  s.CurrentIsLayer = true;
  s.LayerProgress = progress;
  s.RenderAllowed = {true};
  return s;
}

TEST(RenderProgress, ALayersFirstPassAndAntiAliasingPassShareItsProgress) {
  EXPECT_DOUBLE_EQ(RenderFrameFraction(OneLayer(0.37)), 0.37);
  struct TCase {
    const char* Name;
    std::int32_t Depth;
    double Threshold;
    TAntiAliasingSubdivisions Subdivisions;
    bool Pass;
    double Progress, Fraction;
  } cases[] = {
      {"2x2, threshold 0: the first pass ends at 1/3", 1, 0, TAntiAliasingSubdivisions::aa2x2, false, 1, 1.0 / 3},
      {"the pass covers the rest", 1, 0, TAntiAliasingSubdivisions::aa2x2, true, 0.5, 2.0 / 3},
      {"a threshold: the first pass ends at 0.4", 1, 0.1, TAntiAliasingSubdivisions::aa2x2, false, 1, 0.4},
      {"3x3 twice: 9 parts", 2, 0, TAntiAliasingSubdivisions::aa3x3, false, 1, 0.1},
      {"the pass's end", 2, 0, TAntiAliasingSubdivisions::aa3x3, true, 1, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRenderProgressState s = OneLayer(c.Progress);
    s.AntiAliasingDepth = c.Depth;
    s.AntiAliasingThreshold = c.Threshold;
    s.Subdivisions = c.Subdivisions;
    s.AntiAliasingPass = c.Pass;
    EXPECT_NEAR(RenderLayerFraction(s), c.Fraction, 1e-12);
    EXPECT_NEAR(RenderFrameFraction(s), c.Fraction, 1e-12);
  }
  // A group as the current item counts nothing of its own.
  TRenderProgressState group = OneLayer(0.5);
  group.CurrentIsLayer = false;
  EXPECT_EQ(RenderLayerFraction(group), 0);
}

TEST(RenderProgress, BlocksCountByTheirRowsAndThePostProcessingPhaseByItsShare) {
  // Blocks of 40 rows over 99 rows; items: a layer in blocks, a group, a layer calculated whole.
  TRenderProgressState s = OneLayer(0.5);
  s.BlockHeight = 40;
  s.BlockCount = 3;
  s.RenderAllowed = {true, true, false};
  s.PostProcessTotal = 1.0 / 3;
  // Block 0, its first layer half done: a quarter of the layer and the group, (40 + 1) of 100 corner rows.
  EXPECT_NEAR(RenderFrameFraction(s), 0.25 * 0.41 * (2.0 / 3), 1e-12);
  // The last block of 19 rows, its first layer done and the group current.
  s.BlockIndex = 2;
  s.ItemIndex = 1;
  s.CurrentIsLayer = false;
  EXPECT_NEAR(RenderFrameFraction(s), (81.0 / 100 + 0.5 * 19.0 / 100) * (2.0 / 3), 1e-12);

  // The phase: the whole layer half calculated, then done, then the blocks being merged.
  s.PostProcessing = true;
  s.ItemIndex = 2;
  s.CurrentIsLayer = true;
  EXPECT_NEAR(RenderPostProcessFraction(s), 0.5 * 0.98, 1e-12);
  EXPECT_NEAR(RenderFrameFraction(s), 1 - (1.0 / 3 - 1.0 / 3 * 0.49), 1e-12);
  s.ConvertProgress = 5000;
  s.LayerProgress = 1;
  EXPECT_NEAR(RenderPostProcessFraction(s), 0.99, 1e-12);

  // With motion blur the phase is a tenth more, of which the blur takes its share per item.
  s.MotionBlur = true;
  s.PostProcessTotal = 1.0 / 3 * 0.9 + 0.1;
  s.ConvertProgress = 0;
  s.Action = TRenderPostProcessAction::rppMotionBlur;
  s.MotionBlurProgress = 5000;
  const double b = 0.1 / s.PostProcessTotal, a = 2.5 / 3;
  EXPECT_NEAR(RenderPostProcessFraction(s), (b * a + (1 - b) * 1) * 0.98, 1e-12);
}

TEST(RenderProgress, PixelsOfTheWholeJobAndTheFrameText) {
  TRenderProgressState s = OneLayer(0.25);
  s.BeginFrame = 3;
  s.EndFrame = 6;
  s.FrameIndex = 4;
  EXPECT_EQ(RenderTotalPixels(s), 4 * 100 * 100);
  EXPECT_EQ(RenderProcessedPixels(s), 12500);

  // The second of ten frames stopped where its block 1 begins: 90 of 200 corner rows.
  test::TScratchFolder folder;
  TRenderJobHeader header;
  header.WindowWidth = 5;
  header.WindowHeight = 199;
  header.BlockHeight = 89;
  header.BlockCount = 3;
  header.EndFrame = 10;
  header.Options = {TRenderOption::roIsAnimation};
  TRenderJobFiles files(folder.Path(), 13, header);
  files.SaveHeader();
  auto finished = [&](std::int32_t block, std::int32_t frame) {
    files.SaveBlock(block, frame, {0, 0, TRenderBlockState::bsFinished, 0}, [&](TStream& stream) {
      TBlockImages images;
      images.Merged.resize(static_cast<std::size_t>(3 * 5 * header.BlockRows(block)));
      TRenderJobFiles::WriteFinishedImage(stream, images);
    });
  };
  for (std::int32_t block = 0; block < 3; ++block) finished(block, 1);
  files.DeleteFrameBlocks(1);
  finished(0, 2);
  TRenderJob job(folder.Path());
  job.LoadFromDisk(13);
  EXPECT_TRUE(job.HasCalculationProgress());
  EXPECT_EQ(job.FrameProgressText(), "Frame 2/10 (45.0%)");
  std::int64_t processed = 0, total = 0;
  job.PixelCounts(processed, total);
  EXPECT_EQ(total, 10 * 6 * 200);
  EXPECT_EQ(processed, static_cast<std::int64_t>((1 + 0.45) / 10 * 12000));
}

TEST(RenderProgress, IdleJobsCountNothingOrEverythingTheyCalculated) {
  test::TScratchFolder folder;
  TRenderJob fresh(folder.Path());
  fresh.Settings().WindowWidth = 9;
  fresh.Settings().WindowHeight = 9;
  EXPECT_FALSE(fresh.HasCalculationProgress());
  EXPECT_EQ(fresh.Timer().Progress(), 0);
  EXPECT_EQ(fresh.FrameProgressText(), "");

  // A job of one frame whose only block holds its finished image: only the export is left.
  TRenderJobHeader header;
  header.WindowWidth = 4;
  header.WindowHeight = 3;
  header.BlockHeight = 3;
  header.BlockCount = 1;
  TRenderJobFiles files(folder.Path(), 12, header);
  files.SaveHeader();
  files.SaveBlock(0, 1, {0, 0, TRenderBlockState::bsFinished, 0.5}, [](TStream& stream) {
    TBlockImages images;
    images.Merged.resize(3 * 4 * 3);
    TRenderJobFiles::WriteFinishedImage(stream, images);
  });
  TRenderJob calculated(folder.Path());
  calculated.LoadFromDisk(12);
  EXPECT_EQ(calculated.ResumeStatus(), TRenderResumeStatus::rrCalculated);
  std::int64_t processed = 0, total = 0;
  calculated.PixelCounts(processed, total);
  EXPECT_EQ(total, 5 * 4);
  EXPECT_EQ(processed, total);
  EXPECT_EQ(calculated.Timer().Percent(), 100);
  EXPECT_DOUBLE_EQ(calculated.Timer().Elapsed(), 0.5);
}

}  // namespace
}  // namespace zt
