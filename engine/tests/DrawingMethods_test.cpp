// The drawing methods' pixel orders: linear, multi-pass and guessing give the same image where guessing has
// nothing thin to miss; the number of passes; narrow strips; guessing at strip edges and over uniform regions.

#include "engine/calculation/DrawingMethods.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/calculation/ResumeState.h"
#include "engine/tests/StripFixture.h"

namespace zt {
namespace {

using testing::TStripRun;

// Runs one strip at a time over a small image and checks what it leaves behind: the pixels, the
// evaluator's call count per pixel, the statistics and the dirty rectangles. A linear strip over
// the same area is the reference for the other two orders. Statistics separate Processed, the
// pixels given a value, from Calculated, the pixels evaluated; the two differ only where guessing
// fills pixels in. Areas are half-open, and a run made without one works on the whole image.
TEST(DrawingMethods, PassesFollowTheImageHeight) {
  for (auto [height, passes] : {std::pair{1, 3}, {299, 3}, {300, 4}, {2000, 4}}) {
    TStripRun run(fmMultiPass, 4, height, testing::InsideIndex);
    EXPECT_EQ(run.Strip->NumPasses(), passes) << height;
  }
  TStripRun linear(fmLinear, 4, 4, testing::InsideIndex);
  EXPECT_EQ(linear.Strip->Method(), fmLinear);
  EXPECT_EQ(TStripRun(fmGuessing, 4, 4, testing::InsideIndex).Strip->Method(), fmGuessing);
}

TEST(DrawingMethods, MultiPassCalculatesEveryPixelOnceAsLinearDoes) {
  struct TCase {
    std::int32_t Width, Height;
    TRect Area;
  };
  // The last two cases need four passes, being at least 300 rows high, and the last area is just 5
  // columns wide. Areas that start at odd positions show that the pass grid is counted from the
  // area's corner and not from the image's.
  for (const TCase& c : {TCase{37, 23, {}}, TCase{100, 310, {}}, TCase{64, 40, {13, 5, 50, 33}},
                         TCase{40, 300, {11, 0, 16, 300}}}) {
    TStripRun linear(fmLinear, c.Width, c.Height, testing::DistinctIndex, c.Area);
    TStripRun multi(fmMultiPass, c.Width, c.Height, testing::DistinctIndex, c.Area);
    linear.Strip->Compute();
    multi.Strip->Compute();
    EXPECT_TRUE(multi.SamePixels(linear)) << c.Width << " x " << c.Height;
    const TRect& a = multi.Strip->Area();
    for (std::int32_t y = 0; y < c.Height; ++y) {
      for (std::int32_t x = 0; x < c.Width; ++x) {
        const bool inside = x >= a.Left && x < a.Right && y >= a.Top && y < a.Bottom;
        // Exactly one evaluation means a later pass skips what an earlier one already did; zero
        // outside shows that coarse steps do not run past the area.
        ASSERT_EQ(multi.Evaluator->Evaluations(x, y), inside ? 1 : 0) << x << ", " << y;
      }
    }
    // A run that reaches its end must drop its resume position, or a later Compute would continue
    // instead of starting over.
    EXPECT_FALSE(multi.Strip->Resumable());
    EXPECT_EQ(multi.Strip->LastPass(), 0);
    EXPECT_EQ(multi.Statistics.Processed(), (a.Right - a.Left) * (a.Bottom - a.Top));
  }
}

TEST(DrawingMethods, GuessingEqualsLinearWithoutThinFeaturesAndReportsItsGuesses) {
  for (const TRect& area : {TRect{}, TRect{5, 3, 88, 64}, TRect{16, 16, 48, 48}}) {
    TStripRun linear(fmLinear, 96, 70, testing::RectanglesIndex, area);
    TStripRun guessing(fmGuessing, 96, 70, testing::RectanglesIndex, area);
    linear.Strip->Compute();
    guessing.Strip->Compute();
    EXPECT_TRUE(guessing.SamePixels(linear)) << area.Left;
    const TRect& a = guessing.Strip->Area();
    const std::int32_t total = (a.Right - a.Left) * (a.Bottom - a.Top);
    EXPECT_EQ(guessing.Statistics.Processed(), total);
    // Without this bound a guessing strip that evaluated everything would pass too. For the 32 x
    // 32 area, 1024 pixels, fewer than 512 may be evaluated.
    EXPECT_LT(guessing.Statistics.Calculated(), total / 2);
    EXPECT_EQ(linear.Statistics.Calculated(), total);
  }
}

// The pixels guessing calculates over a uniform region: the first pass, and the pending pixels of the blocks at
// the strip's right or bottom edge in every refinement.
std::int32_t UniformGuessingCalculations(const TRect& a, std::int32_t passes) {
  // For 64 x 48 and 3 passes the first grid has 8 x 6 = 48 pixels. The edge blocks then add 13 x
  // 3, 27 x 3 and 55 x 3 for block sizes 8, 4 and 2, which makes 333 of 3072.
  std::int32_t count = 0;
  for (std::int32_t y = a.Top; y < a.Bottom; y += 1 << passes)
    for (std::int32_t x = a.Left; x < a.Right; x += 1 << passes) ++count;
  for (std::int32_t k = passes; k > 0; --k) {
    const std::int32_t s = 1 << k, h = s / 2;
    for (std::int32_t y = a.Top; y < a.Bottom; y += s) {
      for (std::int32_t x = a.Left; x < a.Right; x += s) {
        // A block is guessed only if the corners to its right and below lie in the area. The
        // comparison is strict: with x + s equal to Right there is no such corner, so the block
        // counts as an edge.
        if (x + s < a.Right && y + s < a.Bottom) continue;
        const bool tr = x + h < a.Right, bl = y + h < a.Bottom;
        // Up to three pixels are pending per block, and the diagonal one exists only if both
        // others do. A block cut down to one column adds just the lower one.
        count += tr + bl + (tr && bl);
      }
    }
  }
  return count;
}

TEST(DrawingMethods, GuessingOverAUniformInsideRegionCalculatesOnlyTheFirstPassAndTheEdges) {
  for (auto [width, height] : {std::pair{64, 48}, {77, 301}, {5, 40}}) {
    TStripRun run(fmGuessing, width, height, testing::InsideIndex);
    run.Strip->Compute();
    const TRect a = run.Strip->Area();
    const std::int32_t calculated = UniformGuessingCalculations(a, run.Strip->NumPasses());
    EXPECT_EQ(run.Statistics.Calculated(), calculated) << width << " x " << height;
    // Inside grows with evaluated pixels only, so guessed ones do not appear in it although they
    // get the inside index.
    EXPECT_EQ(run.Statistics.Inside(), calculated);
    EXPECT_EQ(run.Statistics.Processed(), width * height);
    // The last column and row are never guessed.
    for (std::int32_t y = 0; y < height; ++y) EXPECT_EQ(run.Evaluator->Evaluations(width - 1, y), 1) << y;
    for (std::int32_t x = 0; x < width; ++x) EXPECT_EQ(run.Evaluator->Evaluations(x, height - 1), 1) << x;
    const auto* pixels = reinterpret_cast<const std::uint16_t*>(run.Image.Data());
    EXPECT_TRUE(std::all_of(pixels, pixels + width * height, [](std::uint16_t p) { return p == kInsideSolidIndex; }));
  }
}

TEST(DrawingMethods, StripsMarkTheRowsTheyWorkOnDirty) {
  TStripRun run(fmLinear, 20, 10, testing::DistinctIndex, {2, 3, 18, 9});
  run.Strip->Compute();
  const std::vector<TRect> rects = run.List.RetrieveList();
  // One rectangle stands for all six rows, and it matches the strip's area, not the 20 x 10 image.
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].Left, 2);
  EXPECT_EQ(rects[0].Top, 3);
  EXPECT_EQ(rects[0].Right, 18);
  EXPECT_EQ(rects[0].Bottom, 9);
  EXPECT_TRUE(run.List.RetrieveList().empty());  // the strip's rectangle is cleared at its end
}

TEST(DrawingMethods, AStripOutsideItsImageOrResumingOutsideItsAreaWritesNothing) {
  // Right is 21 in an image 20 columns wide, a single column too many.
  TStripRun run(fmLinear, 20, 10, testing::DistinctIndex, {0, 0, 21, 10});
  EXPECT_THROW(run.Strip->Compute(), EResumeStateError);
  run.Strip->SetArea({0, 0, 20, 10});
  run.Strip->SetResumable(true);
  // Row 10 is the exclusive bottom of the area, so the first invalid resume row is tested.
  run.Strip->SetLastPixel({3, 10});
  EXPECT_THROW(run.Strip->Compute(), EResumeStateError);
  for (std::int32_t y = 0; y < 10; ++y)
    for (std::int32_t x = 0; x < 20; ++x) ASSERT_EQ(run.Evaluator->Evaluations(x, y), 0);
  // The last pixel is the one to go on with: (3, 9) is evaluated and (2, 9), just before it in
  // linear order, counts as done.
  run.Strip->SetLastPixel({3, 9});
  run.Strip->Compute();
  EXPECT_EQ(run.Evaluator->Evaluations(2, 9), 0);
  EXPECT_EQ(run.Evaluator->Evaluations(3, 9), 1);
}

}  // namespace
}  // namespace zt
