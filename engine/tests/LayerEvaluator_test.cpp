// Strips of a layer: the built-in Mandelbrot through the mapping, formula and colorings in both precisions, the
// per-pixel rules for solid colours and periodicity, and strips stopped from another thread with the formula's
// own loop left early.

#include "engine/calculation/LayerEvaluator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <set>

#include "engine/tests/LayerFixture.h"
#include "formula/tests/support/TestCorpus.h"
#include "layers/ConvertTable.h"
#include "formula/parameters/Params.h"
#include "values/ValueHolders.h"
#include "values/tests/AllocationCount.h"

namespace zt {
namespace {

// The tests run strips of a layer and judge them by the image and by the statistics they leave.
// Prepare sets the view, formula and colorings, sizes the image and restarts the statistics; it
// must come before Strip, which builds a new evaluator over them, and Compute then fills the
// image. Pixels compares whole images byte by byte, IndexAt looks at single pixels. The strip owns
// its evaluator and FEvaluator merely points to it, so a record may be read only while that strip
// is alive.
class LayerEvaluator : public test::TLayerTest {};
class LayerStripThreads : public test::TLayerTest {};

TEST_F(LayerEvaluator, MultiPassDrawsTheLinearImageAndEveryPixelIsCounted) {
  for (TFloatPrecision precision : {fpDouble, fpExtended}) {
    Prepare(precision, 160, 90, 200);
    Strip(fmLinear)->Compute();
    const std::vector<std::uint8_t> linear = Pixels();
    EXPECT_EQ(FStatistics.Processed(), 160 * 90);
    EXPECT_EQ(FStatistics.Calculated(), 160 * 90);
    std::int32_t inside = 0;
    for (std::int32_t y = 0; y < 90; ++y)
      for (std::int32_t x = 0; x < 160; ++x) inside += IndexAt(x, y) == kInsideSolidIndex;
    // 160 x 90 is 14400 pixels, so the two bounds below ask for more than 1000 and fewer than 7200
    // inside pixels: neither an empty image nor a solid one passes.
    EXPECT_EQ(FStatistics.Inside(), inside);
    EXPECT_GT(inside, 1000);
    EXPECT_LT(inside, 160 * 90 / 2);
    // The top left corner escapes at once, the centre of the main cardioid never.
    EXPECT_EQ(IndexAt(80, 45), kInsideSolidIndex);
    EXPECT_LT(IndexAt(0, 0), kGradientEntries);
    // Without the clear, the pixels of the linear pass would still be there and the comparison
    // would hold even if the second method drew nothing.
    FImage.Clear();
    Strip(fmMultiPass)->Compute();
    EXPECT_TRUE(Pixels() == linear) << precision;
  }
}

// Away from the set the iteration bands are wide: guessing draws what linear draws, and guesses most of it.
TEST_F(LayerEvaluator, GuessingDrawsTheLinearImageOnAViewWithoutThinFeatures) {
  for (TFloatPrecision precision : {fpDouble, fpExtended}) {
    Prepare(precision, 160, 90, 200, "2.5", "2", "1");
    Strip(fmLinear)->Compute();
    const std::vector<std::uint8_t> linear = Pixels();
    FImage.Clear();
    // Restarted so that the counts below belong to guessing alone; the linear pass has already
    // counted all 14400 pixels.
    FStatistics.Start(160 * 90, 200);
    Strip(fmGuessing)->Compute();
    EXPECT_TRUE(Pixels() == linear) << precision;
    EXPECT_EQ(FStatistics.Processed(), 160 * 90);
    EXPECT_LT(FStatistics.Calculated(), 160 * 90 / 2);
    std::set<std::uint16_t> bands;
    for (std::int32_t y = 0; y < 90; ++y)
      for (std::int32_t x = 0; x < 160; ++x) bands.insert(IndexAt(x, y));
    // An image of one flat colour would be guessed correctly without proving much, so at least
    // four different indices must occur.
    EXPECT_GE(bands.size(), 4u);
  }
}

TEST_F(LayerEvaluator, ATransferOfNoneStoresTheSolidColours) {
  FOutside.Transfer().SetValue(static_cast<std::int32_t>(TColoringTransfer::trNone));
  FInside.Transfer().SetValue(static_cast<std::int32_t>(TColoringTransfer::trLinear));
  Prepare(fpDouble, 64, 36, 100);
  Strip(fmLinear)->Compute();
  std::int32_t outside = 0;
  for (std::int32_t y = 0; y < 36; ++y) {
    for (std::int32_t x = 0; x < 64; ++x) {
      // Inside pixels now show their coloring's index.
      EXPECT_NE(IndexAt(x, y), kInsideSolidIndex);
      outside += IndexAt(x, y) == kOutsideSolidIndex;
    }
  }
  EXPECT_EQ(outside, 64 * 36 - FStatistics.Inside());
  EXPECT_GT(FStatistics.Inside(), 0);
}

TEST_F(LayerEvaluator, APixelATransformationMadeSolidTakesItsColourWithoutTheFormula) {
  const std::string file = testing::CorpusFolder() + "/Transforms.zxf";
  FMapping.AddTransform(file, "Solid_Disc");  // |pixel| < 1
  FMapping.AddTransform(file, "Shift");       // inserted before it: the disc lies around -1
  Prepare(fpDouble, 96, 54, 100);
  Strip(fmLinear)->Compute();
  // Finds the pixel that shows a point of the real axis; the casts drop the fraction.
  auto pixelOf = [&](const char* re) {
    TComplexValue value;
    value.SetValue(re, "0");
    double x = 0, y = 0;
    FMapping.ComplexToPixel(value, x, y);
    return std::pair{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
  };
  // The shift moves -1 to 0, which lies in the disc and also in the Mandelbrot set: had the
  // formula run there, the pixel would hold the inside colour instead.
  const auto [discX, discY] = pixelOf("-1");
  EXPECT_EQ(IndexAt(discX, discY), kTransformSolidIndex + 1);
  // Moved to -1.1: outside the disc, inside the set.
  const auto [x, y] = pixelOf("-2.1");
  // IndexAt reads the image at the given place, so the point must not fall left of the view.
  ASSERT_GE(x, 0);
  EXPECT_EQ(IndexAt(x, y), kInsideSolidIndex);
  std::int32_t solid = 0;
  for (std::int32_t py = 0; py < 54; ++py)
    for (std::int32_t px = 0; px < 96; ++px) solid += IndexAt(px, py) == kTransformSolidIndex + 1;
  EXPECT_GT(solid, 50);
  EXPECT_EQ(FStatistics.Processed(), 96 * 54);
  // Solid pixels count as processed but not as calculated: with 200 of them, 5184 - 200 = 4984
  // remain.
  EXPECT_EQ(FStatistics.Calculated(), 96 * 54 - solid);
}

TEST_F(LayerEvaluator, PeriodicitySettingsFollowTheMaximumIterations) {
  // Each tuple is the maximum iterations, then the expected NewPerInc and NewPerAnd. A maximum of
  // 1 still expects the pair of 100.
  for (auto [maxIter, increment, mask] : {std::tuple{100, 4, 9}, {1000000, 6, 13}, {1, 4, 9}}) {
    Prepare(fpDouble, 8, 8, maxIter);
    auto strip = Strip(fmLinear, {0, 0, 1, 1});  // its evaluator holds the record
    strip->Compute();
    EXPECT_EQ(FEvaluator->Record()->NewPerInc, increment) << maxIter;
    EXPECT_EQ(FEvaluator->Record()->NewPerAnd, mask) << maxIter;
  }
}

TEST_F(LayerEvaluator, AnOutsidePixelLeavesItsNextPixelTenIterationsBeforeChecking) {
  Prepare(fpDouble, 120, 68, 1000);
  bool sawInside = false, sawFar = false;
  for (std::int32_t x = 0; x < 120; x += 3) {
    // One pixel per strip, each with a new evaluator, so the record read afterwards shows what
    // this very pixel left behind. Row 34 of 68 is the middle of a view centred on the real axis.
    auto strip = Strip(fmLinear, {x, 34, x + 1, 35});
    strip->Compute();
    const PCommonFractalVars fv = FEvaluator->Record();
    if (fv->NumIter == fv->MaxIter) {
      EXPECT_EQ(fv->PerIter, -1);
      sawInside = true;
    } else {
      // A pixel that ends with NumIter 20 leaves 1000 - 20 - 10 = 970; one that ends at 995 would
      // give -5 and is held at 0.
      EXPECT_EQ(fv->PerIter, std::max(1000 - fv->NumIter - 10, 0)) << x;
      sawFar |= fv->PerIter > 900;
    }
  }
  // Both flags are needed, since the loop would also pass if all its pixels took the same branch.
  EXPECT_TRUE(sawInside);
  EXPECT_TRUE(sawFar);
}

#if !defined(ZT_SANITIZED_BUILD) && !defined(__SANITIZE_THREAD__)
// The sanitizers bring their own allocator: counted only in the plain build.
TEST_F(LayerEvaluator, PixelsAllocateNothing) {
  for (bool compiled : {false, true}) {
    if (compiled) {
      FFormula.AssignFormula(nullptr, testing::CorpusFolder() + "/Fractals.zfm", "Mandelbrot", nullptr,
                             TFormulaAssignContext::facFormulaParameters);
      ASSERT_FALSE(FFormula.ContainsErrors());
    }
    for (TFloatPrecision precision : {fpDouble, fpExtended}) {
      Prepare(precision, 64, 36, 200);
      auto allocationsOf = [&](const TRect& area) {
        auto strip = Strip(fmLinear, area);
        // Counting starts after the strip is built, so only the allocations of Compute are
        // compared.
        const std::size_t before = test::AllocationsOnThisThread();
        strip->Compute();
        return test::AllocationsOnThisThread() - before;
      };
      allocationsOf({0, 0, 1, 1});  // what is made once, on first use
      // The test does not ask for zero: 2304 pixels must allocate exactly as much as one pixel,
      // which leaves room for a fixed cost per strip.
      EXPECT_EQ(allocationsOf({0, 0, 64, 36}), allocationsOf({0, 0, 1, 1})) << compiled << precision;
    }
  }
}
#endif

TEST_F(LayerStripThreads, StoppedInTheFormulasLoopTheyEndWithTheUninterruptedImage) {
  for (TMethod method : {fmLinear, fmMultiPass}) {
    Prepare(fpExtended, 48, 27, 300);
    Strip(fmLinear)->Compute();
    const std::vector<std::uint8_t> plain = Pixels();
    FImage.Clear();
    // Declared before the strip and so destroyed after it, because the strip owns the evaluator
    // that the driver has wrapped.
    testing::TStripDriver driver;
    auto strip = Strip(method, {}, &driver);
    EXPECT_GT(driver.RunRandom(*strip, 12, 11), 100);
    EXPECT_TRUE(Pixels() == plain) << method;
    EXPECT_EQ(FStatistics.Processed(), FStatistics.Total()) << method;
  }
}

}  // namespace
}  // namespace zt
