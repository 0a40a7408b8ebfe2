// Deep zooms through the calculation engine: a layer at magnification 1e100 calculated with perturbation by one
// worker thread and by all of them (the reference points then depend on which thread gets where first) against
// the same layer in full precision; an orbit beyond the reference-point memory ends the calculation with the
// run-time error "Out of memory", reported once.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/calculation/CalculateManager.h"
#include "engine/tests/LayerFixture.h"
#include "engine/tests/support/TestCalculatePolicy.h"
#include "engine/tests/support/TestEngineOwner.h"
#include "formula/ErrorManager.h"
#include "foundation/settings/ConfigManager.h"

namespace zt {
namespace {

// Around the Misiurewicz point i: 160 x 90 pixels, orbits of a few hundred iterations.
constexpr std::int32_t kWidth = 160, kHeight = 90, kMaxIter = 600, kDecimals = 125;
// The columns calculated in full precision as well (the whole layer would take too long there).
constexpr TRect kFullArea{72, 0, 88, kHeight};

class DeepZoomThreads : public test::TLayerTest {
 protected:
  DeepZoomThreads() { ErrorManager().ClearRunTimeMessages(); }
  ~DeepZoomThreads() override {
    ConfigManager()->Fractal().SetEnablePerturbation(true);
    ErrorManager().ClearRunTimeMessages();
  }

  void PrepareDeep() { Prepare(fpHuge, kWidth, kHeight, kMaxIter, "0", "1", "1e100", kDecimals); }

  // The layer calculated by Threads worker threads: its indices.
  std::vector<std::uint16_t> RunEngine(std::int32_t threads) {
    auto policy = MakeInterfaced<TTestCalculatePolicy>();
    auto manager = MakeInterfaced<TCalculateManager>(*policy, [threads] { return TThreadLimits{threads, threads}; });
    policy->SetPolicyManager(TInterfacePtr<ICalculatePolicyManager>(manager));
    auto owner = std::make_unique<testing::TTestEngineOwner>(
        *policy, fmLinear, kWidth, kHeight, TLayerImageFormat::lfIndex,
        [this] { return std::make_unique<TLayerEvaluator>(FMapping, FFormula, FInside, FOutside); });
    owner->Statistics().Start(kWidth * kHeight, kMaxIter);
    TInterfacePtr<ICalculateEngine> engine = CreateCalculateEngine(*owner, owner->Statistics());
    engine->Start({0, 0, kWidth, kHeight}, {}, {});
    EXPECT_TRUE(owner->WaitForEnds(1, std::chrono::minutes(10)));
    // The reference pixel each strip calculates first is not counted.
    if (FFormula.RunTimeError() == TRunTimeError::reNone) {
      EXPECT_EQ(owner->Statistics().Processed(), kWidth * kHeight);
    }
    std::vector<std::uint16_t> indices;
    for (std::int32_t y = 0; y < kHeight; ++y) {
      for (std::int32_t x = 0; x < kWidth; ++x)
        indices.push_back(*static_cast<const std::uint16_t*>(owner->GetImage().Address(x, y)));
    }
    engine.reset();
    owner.reset();
    manager.reset();
    policy.reset();
    return indices;
  }

  static std::int32_t Differences(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b,
                                  const TRect& area) {
    std::int32_t count = 0;
    for (std::int32_t y = area.Top; y < area.Bottom; ++y) {
      for (std::int32_t x = area.Left; x < area.Right; ++x) count += a[y * kWidth + x] != b[y * kWidth + x];
    }
    return count;
  }
};

TEST_F(DeepZoomThreads, AllWorkerThreadsPerturbTheLayerAsOneThreadAndAsTheFullPrecisionDo) {
  PrepareDeep();
  ConfigManager()->Fractal().SetEnablePerturbation(false);
  Strip(fmLinear, kFullArea)->Compute();
  std::vector<std::uint16_t> full(kWidth * kHeight);
  for (std::int32_t y = 0; y < kHeight; ++y) {
    for (std::int32_t x = kFullArea.Left; x < kFullArea.Right; ++x) full[y * kWidth + x] = IndexAt(x, y);
  }
  ConfigManager()->Fractal().SetEnablePerturbation(true);
  const std::int32_t threads = std::max(2, static_cast<std::int32_t>(std::thread::hardware_concurrency()));
  PrepareDeep();
  const std::vector<std::uint16_t> single = RunEngine(1);
  PrepareDeep();
  const std::vector<std::uint16_t> all = RunEngine(threads);
  EXPECT_GT(FFormula.RefPoints().TotalRefPoints(), 0);
  const std::int32_t fullPixels = (kFullArea.Right - kFullArea.Left) * kFullArea.Bottom;
  EXPECT_LE(Differences(single, full, kFullArea) * 1000, fullPixels);
  EXPECT_LE(Differences(all, full, kFullArea) * 1000, fullPixels);
  EXPECT_LE(Differences(all, single, {0, 0, kWidth, kHeight}) * 1000, kWidth * kHeight);
  // A picture, not a blank: many iteration bands.
  std::vector<std::uint16_t> bands = all;
  std::sort(bands.begin(), bands.end());
  EXPECT_GT(std::unique(bands.begin(), bands.end()) - bands.begin(), 20);
}

TEST_F(DeepZoomThreads, AnOrbitBeyondTheReferencePointMemoryEndsTheStripWithOutOfMemoryOnce) {
  FFormula.RefPoints().SetMemorySource([] { return std::int64_t{4} * kMaxIter * 16; });
  PrepareDeep();
  const std::int32_t before = ErrorManager().Count();
  // One strip: each strip that runs out reports it.
  RunEngine(1);
  EXPECT_EQ(FFormula.RunTimeError(), TRunTimeError::reOutOfMemory);
  ASSERT_EQ(ErrorManager().Count(), before + 1);
  EXPECT_EQ(ErrorManager().GetMessage(before).Text(), "Out of memory");
  EXPECT_EQ(FFormula.RefPoints().GetCount(), 0);
}

}  // namespace
}  // namespace zt
