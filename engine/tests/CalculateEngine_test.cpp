// The calculation engine over real strips and worker threads: the layout from the image centre, splits for idle
// threads that continue interrupted strips where they were, layouts redone only just after a reset, images equal
// to the single-threaded one for every thread count with stops, resumes, splits and thread-count changes in
// between, the end of a run reported exactly once over many stops and resumes, the resume state, a strip that
// raises an exception, and network jobs of stand-in servers beside the threads: images equal to the local one,
// the strips a job may take, layers kept local, connections shared among documents, and cancel storms.

#include "engine/calculation/CalculateEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/calculation/CalculateManager.h"
#include "engine/calculation/CalculateNetworkManager.h"
#include "engine/calculation/DrawingMethods.h"
#include "engine/calculation/ResumeState.h"
#include "engine/tests/support/StripDriver.h"
#include "engine/tests/support/TestCalculatePolicy.h"
#include "engine/tests/support/TestEngineOwner.h"
#include "engine/tests/support/TestRects.h"
#include "engine/tests/support/WaitUntil.h"
#include "foundation/threads/ReportException.h"
#include "layers/ConvertTable.h"
#include "foundation/streams/Stream.h"
#include "platform/GeneratedCode.h"

namespace zt {
namespace {

using namespace std::chrono_literals;
using testing::WaitUntil;
using testing::TFunctionEvaluator;
using testing::TTestEngineOwner;

// Regions of 40 pixels square: no feature is thinner than the largest block, so guessing draws what linear does.
std::int32_t RegionIndex(std::int32_t x, std::int32_t y) { return ((x / 40) * 3 + (y / 40) * 5) % 11 * 1000 + 7; }

TFloatColor StripeColor(double x, double y) {
  const float stripe = static_cast<int>(x / 7 + y / 11) % 2 ? 1.0f : 0.0f;
  return {stripe, static_cast<float>(y / 64), static_cast<float>(x / 256), 1.0f};
}

// Costs about Spins loop steps per pixel, so that runs last long enough to be stopped.
void Spin(std::int32_t spins) {
  for (std::int32_t i = 0; i < spins; ++i) asm volatile("" ::: "memory");
}

TFunctionEvaluator::TIndexFunction SlowIndex(std::int32_t spins) {
  return [spins](std::int32_t x, std::int32_t y) {
    Spin(spins);
    return RegionIndex(x, y);
  };
}

// Ends its strip's pass after Count pixels or samples, from the strip's own thread.
class TStopAfterEvaluator : public TStripEvaluator {
 public:
  TStopAfterEvaluator(std::unique_ptr<TStripEvaluator> inner, std::int64_t count)
      : FInner(std::move(inner)), FCount(count) {}
  void Run(TCompute& strip, void (*pass)(TCompute& strip)) override {
    FStrip = &strip;
    FInner->Run(strip, pass);
  }
  void ComputePixel(std::int32_t x, std::int32_t y) override {
    FInner->ComputePixel(x, y);
    Counted();
  }
  TFloatColor ComputeSample(std::int32_t x, std::int32_t y, std::int32_t divX, std::int32_t divY) override {
    const TFloatColor color = FInner->ComputeSample(x, y, divX, divY);
    Counted();
    return color;
  }
  void Terminate() override { FInner->Terminate(); }

 private:
  void Counted() {
    if (--FCount == 0) FStrip->Terminate();
  }
  std::unique_ptr<TStripEvaluator> FInner;
  std::int64_t FCount;
  TCompute* FStrip = nullptr;
};

// A document with one layer and its engine. The thread limits can change between share-outs.
struct TEngineRun {
  TEngineRun(TMethod method, std::int32_t width, std::int32_t height, std::int32_t threads,
             TFunctionEvaluator::TIndexFunction index = RegionIndex,
             TLayerImageFormat format = TLayerImageFormat::lfIndex)
      : Threads(threads) {
    Policy = MakeInterfaced<TTestCalculatePolicy>();
    Manager = MakeInterfaced<TCalculateManager>(*Policy, [this] {
      const std::int32_t n = Threads.load();
      return TThreadLimits{n, n};
    });
    Policy->SetPolicyManager(TInterfacePtr<ICalculatePolicyManager>(Manager));
    Owner = std::make_unique<TTestEngineOwner>(*Policy, method, width, height, format, [index] {
      return std::make_unique<TFunctionEvaluator>(index, StripeColor);
    });
    Owner->Statistics().Start(width * height, kInsideSolidIndex);
    Engine = CreateCalculateEngine(*Owner, Owner->Statistics());
  }
  ~TEngineRun() {
    Engine.reset();
    Owner.reset();
    Manager.reset();
    Policy.reset();
  }

  TCalculateEngine& Calculate() { return dynamic_cast<TCalculateEngine&>(*Engine); }
  TRect Whole() const { return {0, 0, Owner->GetImage().Width(), Owner->GetImage().Height()}; }
  void Start(std::int32_t options = 0) { Engine->Start(Whole(), {}, options); }
  // Runs a fresh calculation to its end.
  void RunToEnd() {
    const std::int32_t ends = Owner->FinishedCount() + Owner->AbandonedCount();
    Engine->Reset();
    Start();
    ASSERT_TRUE(Owner->WaitForEnds(ends + 1));
  }
  void SetThreads(std::int32_t n) {
    Threads.store(n);
    Manager->PolicyChanged();
  }
  std::vector<std::uint8_t> Pixels() const {
    const TLayerImage& image = Owner->GetImage();
    const std::uint8_t* data = image.Data();
    return {data, data + static_cast<std::size_t>(image.Width()) * image.Height() * image.PixelSize()};
  }
  std::vector<std::uint8_t> AntiAliased() const {
    const TLayerImage& image = Owner->GetImage();
    TMemoryStream stream;
    image.SavePostProcessingBufferToStream(stream, {0, 0, image.Width() - 1, image.Height() - 1});
    return stream.Bytes();
  }

  std::atomic<std::int32_t> Threads;
  TInterfacePtr<TTestCalculatePolicy> Policy;
  TInterfacePtr<TCalculateManager> Manager;
  std::unique_ptr<TTestEngineOwner> Owner;
  TInterfacePtr<ICalculateEngine> Engine;
};

std::vector<TRect> Areas(const std::vector<TCalculateEngine::TStripInfo>& strips) {
  std::vector<TRect> areas;
  for (const auto& strip : strips) areas.push_back(strip.Area);
  return areas;
}

// ---- layout ----

TEST(CalculateEngineThreads, AThousandPixelsAndFourThreadsGiveStripsOf256FromTheCentre) {
  TEngineRun run(fmLinear, 1000, 8, 4);
  {
    // Threads wait for the manager's lock, so the first layout can be looked at before any strip is bound.
    TLockGuard guard(*run.Manager);
    run.Engine->Reset();
    run.Start();
    EXPECT_EQ(run.Calculate().StripSize(), 256);
    EXPECT_EQ(Areas(run.Calculate().Strips()),
              (std::vector<TRect>{{256, 0, 512, 8}, {512, 0, 768, 8}, {0, 0, 256, 8}, {768, 0, 1000, 8}}));
  }
  ASSERT_TRUE(run.Owner->WaitForEnds(1));
  EXPECT_FALSE(run.Engine->Stop());
  EXPECT_EQ(run.Owner->FinishedCount(), 1);
}

TEST(CalculateEngineThreads, ARunThatNoThreadHasTakenUpYetStopsWithAllItsWorkLeft) {
  // One thread for two layers: the higher one holds it, and the other's run has no strips laid out yet.
  TEngineRun run(fmLinear, 64, 8, 1);
  run.Owner->SetPriority(2);
  TTestEngineOwner second(*run.Policy, fmLinear, 64, 8, TLayerImageFormat::lfIndex,
                          [] { return std::make_unique<TFunctionEvaluator>(RegionIndex, StripeColor); });
  second.Statistics().Start(64 * 8, kInsideSolidIndex);
  TInterfacePtr<ICalculateEngine> engine = CreateCalculateEngine(second, second.Statistics());
  TCalculateEngine& calculate = dynamic_cast<TCalculateEngine&>(*engine);
  {
    // Threads wait for the manager's lock: nothing is bound before the stop.
    TLockGuard guard(*run.Manager);
    run.Engine->Reset();
    run.Start();
    engine->Reset();
    engine->Start({0, 0, 64, 8}, {}, 0);
    EXPECT_EQ(calculate.Limit(), 0);
    EXPECT_TRUE(calculate.Strips().empty());
    // Taken for finished, the layer would wait for ever for a worker to report the end.
    EXPECT_TRUE(engine->Stop());
  }
  ASSERT_TRUE(run.Owner->WaitForEnds(1));
  EXPECT_EQ(second.FinishedCount() + second.AbandonedCount(), 0);
  engine.reset();
}

TEST(CalculateEngineThreads, FewerThreadsLayTheStripsOutAgainOnlyJustAfterAReset) {
  // The fewer threads must come within the relayout period of the reset; a slow build (a sanitizer, a loaded
  // machine) may miss it, so the run is tried again a few times, and only a run that came in time is judged.
  for (int attempt = 0; attempt < 5; ++attempt) {
    TEngineRun run(fmLinear, 1000, 8, 4);
    TLockGuard guard(*run.Manager);
    const auto reset = std::chrono::steady_clock::now();
    run.Engine->Reset();
    run.Start();
    ASSERT_EQ(run.Calculate().Strips().size(), 4u);
    run.SetThreads(2);
    if (std::chrono::steady_clock::now() - reset >= 80ms) continue;
    EXPECT_EQ(Areas(run.Calculate().Strips()), (std::vector<TRect>{{0, 0, 512, 8}, {512, 0, 1000, 8}}));
    std::this_thread::sleep_for(120ms);
    run.SetThreads(1);
    EXPECT_EQ(run.Calculate().Strips().size(), 2u);
    EXPECT_EQ(run.Calculate().Limit(), 1);
    // More threads always give a new layout: the strips are split into about a third of their width (1000 / 4
    // allows no wider part of 512), rounded up to 16.
    run.SetThreads(4);
    EXPECT_EQ(run.Calculate().StripSize(), 176);
    EXPECT_EQ(run.Calculate().Strips().size(), 6u);
    return;
  }
  GTEST_SKIP() << "no attempt changed the threads within the relayout period of its reset";
}

TEST(CalculateEngineThreads, ALayerForcedOntoOneThreadGetsOneStrip) {
  TEngineRun run(fmLinear, 1000, 8, 4);
  {
    TLockGuard guard(*run.Manager);
    run.Engine->Reset();
    run.Start(static_cast<TCalculateOptions>(TCalculateOption::coForceSingleThreaded));
    EXPECT_EQ(Areas(run.Calculate().Strips()), std::vector<TRect>{run.Whole()});
    EXPECT_EQ(run.Calculate().Limit(), 1);
  }
  ASSERT_TRUE(run.Owner->WaitForEnds(1));
  EXPECT_EQ(run.Calculate().Strips().size(), 1u);
}

TEST(CalculateEngineThreads, AnIdleThreadHalvesTheStripsAndInterruptedStripsGoOnWhereTheyWere) {
  // A thread comes idle only when it runs before the others are done: a loaded machine may start it too late, so
  // the run is tried again a few times, and only a run that split is judged.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // The centre strip is cheap and the others dear; a large total makes every split pay.
    std::vector<std::atomic<std::int32_t>> evaluations(1000 * 16);
    TEngineRun run(fmLinear, 1000, 16, 4, [&](std::int32_t x, std::int32_t y) {
      ++evaluations[static_cast<std::size_t>(y) * 1000 + x];
      if (x < 256 || x >= 512) Spin(4000);
      return RegionIndex(x, y);
    });
    run.Owner->Statistics().Start(1 << 30, kInsideSolidIndex);
    run.Engine->Reset();
    std::this_thread::sleep_for(5ms);
    run.Start();
    ASSERT_TRUE(run.Owner->WaitForEnds(1));
    if (run.Calculate().StripSize() == 256) continue;
    EXPECT_LT(run.Calculate().StripSize(), 256);
    EXPECT_EQ(run.Owner->FinishedCount(), 1);
    TEngineRun reference(fmLinear, 1000, 16, 1);
    reference.RunToEnd();
    EXPECT_EQ(run.Pixels(), reference.Pixels());
    // A split interrupts each running strip at one pixel, which is calculated again; nothing more.
    std::int32_t extra = 0;
    for (const auto& count : evaluations) {
      EXPECT_GE(count.load(), 1);
      extra += count.load() - 1;
    }
    EXPECT_LE(extra, 5 * 4);
    return;
  }
  GTEST_SKIP() << "no attempt had a thread come idle while the others still calculated";
}

TEST(CalculateEngineThreads, StripsOf16PixelsAreNotSplit) {
  TEngineRun run(fmLinear, 64, 16, 4, SlowIndex(2000));
  run.Owner->Statistics().Start(1 << 30, kInsideSolidIndex);
  run.Engine->Reset();
  std::this_thread::sleep_for(5ms);
  run.Start();
  ASSERT_TRUE(run.Owner->WaitForEnds(1));
  EXPECT_EQ(run.Calculate().StripSize(), 16);
  EXPECT_EQ(run.Calculate().Strips().size(), 4u);
}

// ---- images ----

struct TMethodCase {
  TMethod Method;
  const char* Name;
};
constexpr TMethodCase kMethods[] = {{fmLinear, "linear"}, {fmMultiPass, "multi-pass"}, {fmGuessing, "guessing"}};

// Runs Method with 1, 2, 3, 8 and 16 threads, stopped at random and resumed with another thread count until it
// finishes, and compares with the single-threaded image.
void ExpectTheSingleThreadedImage(const TMethodCase& method) {
  std::mt19937 random(42);
  TEngineRun reference(fmLinear, 200, 96, 1);
  reference.RunToEnd();
  for (std::int32_t threads : {1, 2, 3, 8, 16}) {
    SCOPED_TRACE(std::string(method.Name) + ", threads " + std::to_string(threads));
    TEngineRun run(method.Method, 200, 96, threads, SlowIndex(300));
    run.Engine->Reset();
    std::int32_t stops = 0;
    for (bool resumable = true; resumable;) {
      run.Start();
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
      resumable = run.Engine->Stop();
      if (resumable) {
        ++stops;
        EXPECT_EQ(run.Owner->FinishedCount(), 0);
        // The next run goes on with another number of threads.
        run.Threads.store(1 + static_cast<std::int32_t>(random() % 16));
      }
    }
    ASSERT_TRUE(run.Owner->WaitForEnds(1));
    EXPECT_EQ(run.Owner->FinishedCount(), 1);
    EXPECT_EQ(run.Pixels(), reference.Pixels()) << stops << " stops";
  }
}

TEST(CalculateEngineThreads, EveryThreadCountDrawsTheSingleThreadedImageThroughStopsResumesAndSplits) {
  ExpectTheSingleThreadedImage(kMethods[0]);
  ExpectTheSingleThreadedImage(kMethods[1]);
}

// Guessing compares a new pixel with its neighbours, also with those of the strips beside it that other threads
// are writing; with no feature thinner than a block the guesses hold either way. Those reads across strip edges
// are why this case stays out of the ThreadSanitizer run.
TEST(CalculateEngineGuessing, EveryThreadCountDrawsTheLinearImageOnAViewWithoutThinFeatures) {
  ExpectTheSingleThreadedImage(kMethods[2]);
}

TEST(CalculateEngineThreads, AntiAliasingWithManyThreadsGivesTheSingleThreadedResult) {
  auto antiAlias = [](std::int32_t threads, bool stops) {
    auto run = std::make_unique<TEngineRun>(fmLinear, 120, 64, threads, RegionIndex, TLayerImageFormat::lfFloatColor);
    run->RunToEnd();
    run->Owner->GetImage().CreatePostProcessingBuffer();
    TAntiAliasingSettings& settings = run->Owner->AntiAliasing();
    settings.SetEnabled(true);
    settings.SetDepth(2);
    settings.SetThreshold(0.05);
    run->Owner->Statistics().Start(119 * 63, kInsideSolidIndex);
    run->Owner->Statistics().SetAntiAliasing(true);
    run->Engine->Reset();
    std::mt19937 random(7);
    const TRect area{0, 0, 119, 63};
    bool resumable = true;
    while (resumable) {
      run->Engine->Start(area, {}, 0);
      if (stops) std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
      resumable = stops ? run->Engine->Stop() : false;
    }
    EXPECT_TRUE(run->Owner->WaitForEnds(2));
    return run->AntiAliased();
  };
  const std::vector<std::uint8_t> reference = antiAlias(1, false);
  for (std::int32_t threads : {2, 3, 8, 16}) EXPECT_EQ(antiAlias(threads, true), reference) << threads;
}

// ---- the end of a run ----

TEST(CalculateEngineThreads, FinishedComesOnceForEachRunThatEndsAndNeverForAStoppedOne) {
  TEngineRun run(fmMultiPass, 64, 32, 3, SlowIndex(50));
  std::mt19937 random(1);
  std::int32_t finished = 0;
  run.Engine->Reset();
  for (std::int32_t cycle = 0; cycle < 2000; ++cycle) {
    run.Start();
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
    if (cycle % 97 == 0) run.SetThreads(1 + static_cast<std::int32_t>(random() % 6));
    if (run.Engine->Stop()) {
      ASSERT_EQ(run.Owner->FinishedCount(), finished) << cycle;
    } else {
      // Every strip is done: the end is reported once, possibly just after Stop has returned.
      ++finished;
      ASSERT_TRUE(run.Owner->WaitForEnds(finished)) << cycle;
      ASSERT_EQ(run.Owner->FinishedCount(), finished) << cycle;
      run.Engine->Reset();
    }
  }
  EXPECT_GT(finished, 0);
  EXPECT_EQ(run.Owner->AbandonedCount(), 0);
  // Destroying a running engine waits for its threads.
  run.Start();
  run.Engine.reset();
}

// ---- resume state ----

std::vector<std::uint8_t> ResumeState(ICalculateEngine& engine) {
  TMemoryStream stream;
  engine.SaveResumeState(stream);
  return stream.Bytes();
}

void LoadResumeState(ICalculateEngine& engine, const std::vector<std::uint8_t>& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream.Seek(0, TSeekOrigin::soBeginning);
  engine.LoadResumeState(stream, {0, 0, 1 << 20, 1 << 20});
}

TEST(CalculateEngineThreads, AStoppedRunResumesFromItsResumeStateInAnotherEngine) {
  TEngineRun run(fmMultiPass, 200, 96, 4, SlowIndex(20000));
  run.Engine->Reset();
  run.Start();
  std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(run.Engine->Stop());
  const std::vector<std::uint8_t> state = ResumeState(*run.Engine);
  const auto strips = run.Calculate().Strips();

  // The layer keeps its image; a new engine takes the strips over.
  TInterfacePtr<ICalculateEngine> second = CreateCalculateEngine(*run.Owner, run.Owner->Statistics());
  LoadResumeState(*second, state);
  EXPECT_EQ(ResumeState(*second), state);
  auto& loaded = dynamic_cast<TCalculateEngine&>(*second);
  ASSERT_EQ(loaded.Strips().size(), strips.size());
  for (std::size_t i = 0; i < strips.size(); ++i) {
    EXPECT_EQ(loaded.Strips()[i].Area, strips[i].Area);
    EXPECT_EQ(loaded.Strips()[i].Status, strips[i].Status);
  }
  second->Start(run.Whole(), {}, 0);
  ASSERT_TRUE(run.Owner->WaitForEnds(1));
  second.reset();
  TEngineRun reference(fmLinear, 200, 96, 1);
  reference.RunToEnd();
  EXPECT_EQ(run.Pixels(), reference.Pixels());
}

TEST(CalculateEngine, ResumeStatesOfAnotherVersionOrWithImpossibleLayoutsAreRefused) {
  TEngineRun run(fmLinear, 64, 8, 1);
  struct {
    std::int32_t Version, StripSize, Count;
  } cases[] = {
      {1, 16, 1},                   // another version
      {0, 16, 9},                   // more strips than two rectangles of 16-pixel columns
      {0, 16, 0x7FFFFFFF},          // refused before anything is allocated
      {0, 16, -1},
      {0, 24, 1},                   // not a multiple of 16
      {0, 0, 1},
  };
  for (const auto& c : cases) {
    TMemoryStream stream;
    WriteResumeInt32(stream, c.Version);
    WriteResumeInt32(stream, c.StripSize);
    WriteResumeInt32(stream, c.Count);
    stream.Seek(0, TSeekOrigin::soBeginning);
    try {
      run.Engine->LoadResumeState(stream, {0, 0, 64, 8});
      ADD_FAILURE() << c.Version << " " << c.StripSize << " " << c.Count;
    } catch (const EResumeStateError& e) {
      EXPECT_STREQ(e.what(), "Invalid resume state");
    }
  }
}

// An engine state of one strip over the whole image, interrupted after Pixels pixels (or samples).
std::vector<std::uint8_t> InterruptedStrip(TEngineRun& run, TMethod method, const TRect& area, std::int64_t pixels) {
  TTestEngineOwner& owner = *run.Owner;
  auto strip = CreateCompute(
      method, std::make_unique<TStopAfterEvaluator>(std::make_unique<TFunctionEvaluator>(RegionIndex, StripeColor), pixels),
      owner.GetImage(), owner.UpdateRectList(), owner.Statistics());
  strip->AntiAliasing().Assign(owner.AntiAliasing());
  strip->SetArea(area);
  strip->Compute();
  EXPECT_TRUE(strip->Resumable());
  strip->SetStatus(TComputeStatus::csInterrupted);
  TMemoryStream stream;
  WriteResumeInt32(stream, 0);
  WriteResumeInt32(stream, 64);
  WriteResumeInt32(stream, 1);
  strip->SaveResumeState(stream);
  return stream.Bytes();
}

TEST(CalculateEngineThreads, SplittingAnInterruptedStripContinuesItToTheUninterruptedImage) {
  // One 64-pixel strip, four threads: the strip is split into four of 16 at its first share-out.
  for (const TMethodCase& method : {kMethods[0], kMethods[1]}) {
    TEngineRun reference(method.Method, 64, 40, 1);
    reference.RunToEnd();
    for (std::int64_t pixels : {1, 7, 16, 17, 40, 63, 64, 65, 300, 1000, 2000, 2500}) {
      SCOPED_TRACE(std::string(method.Name) + " after " + std::to_string(pixels));
      TEngineRun run(method.Method, 64, 40, 4);
      const auto state = InterruptedStrip(run, method.Method, run.Whole(), pixels);
      LoadResumeState(*run.Engine, state);
      run.Start();
      ASSERT_TRUE(run.Owner->WaitForEnds(1));
      EXPECT_EQ(run.Calculate().StripSize(), 16);
      EXPECT_EQ(run.Pixels(), reference.Pixels());
    }
  }
}

TEST(CalculateEngineThreads, SplittingAnInterruptedAntiAliasingStripContinuesItToTheUninterruptedResult) {
  auto prepare = [](TEngineRun& run) {
    run.RunToEnd();
    run.Owner->GetImage().CreatePostProcessingBuffer();
    run.Owner->AntiAliasing().SetEnabled(true);
    run.Owner->AntiAliasing().SetDepth(2);
    run.Owner->AntiAliasing().SetThreshold(0.05);
    run.Owner->Statistics().Start(63 * 39, kInsideSolidIndex);
    run.Owner->Statistics().SetAntiAliasing(true);
  };
  const TRect area{0, 0, 63, 39};
  TEngineRun reference(fmLinear, 64, 40, 1, RegionIndex, TLayerImageFormat::lfFloatColor);
  prepare(reference);
  reference.Engine->Reset();
  reference.Engine->Start(area, {}, 0);
  ASSERT_TRUE(reference.Owner->WaitForEnds(2));
  for (std::int64_t samples : {1, 50, 500, 3000}) {
    SCOPED_TRACE(samples);
    TEngineRun run(fmLinear, 64, 40, 4, RegionIndex, TLayerImageFormat::lfFloatColor);
    prepare(run);
    LoadResumeState(*run.Engine, InterruptedStrip(run, fmLinear, area, samples));
    run.Engine->Start(area, {}, 0);
    ASSERT_TRUE(run.Owner->WaitForEnds(2));
    EXPECT_EQ(run.AntiAliased(), reference.AntiAliased());
  }
}

// ---- faults ----

TEST(CalculateEngineThreads, AStripThatRaisesEndsTheRunResumableAndIsCalculatedAgainLater) {
  std::atomic<bool> faulty{true};
  std::atomic<std::int32_t> reports{0};
  SetExceptionReportHandler([&](const std::exception&) { ++reports; });
  TEngineRun run(fmLinear, 128, 16, 4, [&](std::int32_t x, std::int32_t y) {
    if (faulty.load() && x == 70 && y == 5) throw platform::EAccessViolation(nullptr, nullptr, false);
    return RegionIndex(x, y);
  });
  run.Engine->Reset();
  run.Start();
  ASSERT_TRUE(run.Owner->WaitForEnds(1));
  EXPECT_EQ(run.Owner->AbandonedCount(), 1);
  EXPECT_EQ(run.Owner->FinishedCount(), 0);
  EXPECT_EQ(reports.load(), 1);
  // The failed strip is left empty, and so are the parts it was split into while the others ran; every other
  // strip is finished.
  bool failedLeft = false;
  for (const auto& strip : run.Calculate().Strips()) {
    if (strip.Status == TComputeStatus::csEmpty) {
      failedLeft = failedLeft || (strip.Area.Left <= 70 && strip.Area.Right > 70);
    } else {
      EXPECT_EQ(strip.Status, TComputeStatus::csFinished);
    }
  }
  EXPECT_TRUE(failedLeft);
  EXPECT_TRUE(run.Engine->Stop());
  SetExceptionReportHandler({});

  // Resumed once the cause is gone, the strip is calculated from its start.
  faulty.store(false);
  run.Start();
  ASSERT_TRUE(run.Owner->WaitForEnds(2));
  EXPECT_EQ(run.Owner->FinishedCount(), 1);
  TEngineRun reference(fmLinear, 128, 16, 1);
  reference.RunToEnd();
  EXPECT_EQ(run.Pixels(), reference.Pixels());
}

// ---- network jobs ----

// A connection to a stand-in server: a thread whose jobs take strips from the network manager and calculate them
// here, between LockStrip and UnlockStrip, where a client thread loads a server's results.
class TStandInServer : public TInterfacedObject, public ICalculateNetworkConnection {
 public:
  ~TStandInServer() override { Stop(); }

  // Whether the calling thread is a stand-in server's.
  static bool OnServerThread() { return tServerThread; }

  void Start() {
    FThread = std::thread([this] { Run(); });
    CalculateNetworkManager()->AddConnection(*this);
  }
  void Stop() {
    if (!FThread.joinable()) return;
    {
      std::lock_guard guard(FLock);
      FStopping = true;
      FWake.notify_all();
    }
    FThread.join();
    CalculateNetworkManager()->RemoveConnection(*this);
  }
  void WakeUp() override {
    std::lock_guard guard(FLock);
    ++FWakeUps;
    FWake.notify_all();
  }
  std::int32_t StripsDone() const { return FStripsDone.load(); }
  std::int32_t StripsTaken() const { return FStripsTaken.load(); }
  std::int32_t WakeUps() {
    std::lock_guard guard(FLock);
    return FWakeUps;
  }

 private:
  class TJob : public TInterfacedLockedObject, public ICalculateNetworkJob {
   public:
    explicit TJob(TStandInServer& server) : FServer(&server) {}
    void Cancel() override {
      TLockGuard guard(*this);
      FCancelled = true;
      if (FStrip) FStrip->Terminate();
    }
    TInterfacePtr<ICalculateNetworkConnection> GetConnection() override { return FServer; }

    // Calculates one strip; false when no engine had one to give.
    bool Process() {
      const TInterfacePtr<ICalculateNetworkBinding> binding = CalculateNetworkManager()->GetNetworkBinding(*this);
      if (!binding) return false;
      TCompute* strip = binding->GetStrip();
      ++FServer->FStripsTaken;
      binding->LockStrip();
      {
        TLockGuard guard(*this);
        FStrip = strip;
        if (FCancelled) strip->Terminate();
      }
      if (strip->Status() != TComputeStatus::csFinished) {
        strip->SetResumable(strip->Status() == TComputeStatus::csInterrupted);
        strip->Compute();
        strip->SetStatus(strip->Resumable() ? TComputeStatus::csInterrupted : TComputeStatus::csFinished);
      }
      {
        TLockGuard guard(*this);
        FStrip = nullptr;
      }
      binding->UnlockStrip();
      binding->ReleaseStrip();
      return true;
    }

   private:
    TInterfacePtr<TStandInServer> FServer;
    TCompute* FStrip = nullptr;
    bool FCancelled = false;
  };

  void Run() {
    tServerThread = true;
    std::unique_lock guard(FLock);
    while (!FStopping) {
      guard.unlock();
      const bool worked = MakeInterfaced<TJob>(*this)->Process();
      guard.lock();
      if (worked) {
        ++FStripsDone;
      } else {
        // Idle until new work is announced (the time limit only covers what the announcement may miss).
        FWake.wait_for(guard, 50ms);
      }
    }
  }

  std::thread FThread;
  std::mutex FLock;
  std::condition_variable FWake;
  bool FStopping = false;
  std::int32_t FWakeUps = 0;
  std::atomic<std::int32_t> FStripsDone{0};
  std::atomic<std::int32_t> FStripsTaken{0};
  static thread_local bool tServerThread;
};
thread_local bool TStandInServer::tServerThread = false;

// A connection whose jobs the test drives itself.
class TIdleConnection : public TInterfacedObject, public ICalculateNetworkConnection {
 public:
  void WakeUp() override {}
};

class TTestJob : public TInterfacedObject, public ICalculateNetworkJob {
 public:
  explicit TTestJob(TInterfacePtr<ICalculateNetworkConnection> connection) : FConnection(std::move(connection)) {}
  void Cancel() override { ++FCancels; }
  TInterfacePtr<ICalculateNetworkConnection> GetConnection() override { return FConnection; }
  std::atomic<std::int32_t> FCancels{0};

 private:
  TInterfacePtr<ICalculateNetworkConnection> FConnection;
};

// A document that calculates with the stand-in servers.
struct TNetworkRun : TEngineRun {
  TNetworkRun(TMethod method, std::int32_t width, std::int32_t height, std::int32_t servers,
              TFunctionEvaluator::TIndexFunction index = RegionIndex)
      : TEngineRun(method, width, height, 1, std::move(index)) {
    Policy->SetConcurrency(TCalculateConcurrency::ccMultiThreadedWithNetwork);
    for (std::int32_t i = 0; i < servers; ++i) {
      Servers.push_back(MakeInterfaced<TStandInServer>());
      Servers.back()->Start();
    }
  }
  ~TNetworkRun() {
    Engine->Stop();
    for (const auto& server : Servers) server->Stop();
  }
  std::vector<TInterfacePtr<TStandInServer>> Servers;
};

TEST(CalculateNetworkThreads, StripsGoToEveryServerAndTheImageEqualsTheLocalOne) {
  for (const TMethodCase& method : {kMethods[0], kMethods[1]}) {
    TEngineRun reference(method.Method, 256, 64, 1);
    reference.RunToEnd();
    for (std::int32_t servers = 1; servers <= 3; ++servers) {
      SCOPED_TRACE(std::string(method.Name) + ", servers " + std::to_string(servers));
      // The engine's own thread waits in its pixels until every server has taken a strip: on a busy machine it
      // could otherwise finish the picture before a server's thread first ran.
      const std::vector<TInterfacePtr<TStandInServer>>* started = nullptr;
      const auto slow = SlowIndex(3000);
      std::atomic<bool> waited{false};
      auto index = [&started, &slow, &waited](std::int32_t x, std::int32_t y) {
        if (!waited.load() && !TStandInServer::OnServerThread()) {
          WaitUntil([&started] {
            return std::all_of(started->begin(), started->end(),
                               [](const auto& server) { return server->StripsTaken() > 0; });
          });
          waited.store(true);
        }
        return slow(x, y);
      };
      TNetworkRun run(method.Method, 256, 64, servers, index);
      started = &run.Servers;
      run.RunToEnd();
      EXPECT_EQ(run.Owner->FinishedCount(), 1);
      EXPECT_EQ(run.Pixels(), reference.Pixels());
      // A server counts its strip once it has handed it back, which can come after the engine's end.
      for (const auto& server : run.Servers) EXPECT_TRUE(WaitUntil([&server] { return server->StripsDone() > 0; }));
    }
  }
}

TEST(CalculateNetworkThreads, CancelStormsWhileJobsCalculateEndInTheLocalImage) {
  std::mt19937 random(3);
  TEngineRun reference(fmMultiPass, 160, 48, 1);
  reference.RunToEnd();
  TNetworkRun run(fmMultiPass, 160, 48, 2, SlowIndex(300));
  run.Engine->Reset();
  std::int32_t stops = 0;
  for (bool resumable = true; resumable;) {
    run.Start();
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    if (stops % 7 == 3) run.SetThreads(1 + static_cast<std::int32_t>(random() % 3));
    resumable = run.Engine->Stop();
    if (resumable) ++stops;
  }
  ASSERT_TRUE(run.Owner->WaitForEnds(1));
  EXPECT_EQ(run.Owner->FinishedCount(), 1);
  EXPECT_EQ(run.Pixels(), reference.Pixels()) << stops << " stops";
}

// One thread computes the first strip of a slow layer, while a job of a connection takes the others.
struct TOneThreadAndAJob {
  TOneThreadAndAJob() : run(fmLinear, 512, 8, 1, SlowIndex(1 << 20)) {
    run.Policy->SetConcurrency(TCalculateConcurrency::ccMultiThreadedWithNetwork);
    CalculateNetworkManager()->AddConnection(*connection);
    job = MakeInterfaced<TTestJob>(connection);
  }
  ~TOneThreadAndAJob() {
    run.Engine->Stop();
    CalculateNetworkManager()->RemoveConnection(*connection);
  }
  TCompute* Bind() {
    bindings.push_back(run.Calculate().AddNetworkBinding(*job));
    return bindings.back() ? bindings.back()->GetStrip() : nullptr;
  }
  TComputeStatus StatusOf(const TCompute* strip) {
    TLockGuard guard(run.Calculate());
    return strip->Status();
  }

  TEngineRun run;
  TInterfacePtr<TIdleConnection> connection = MakeInterfaced<TIdleConnection>();
  TInterfacePtr<TTestJob> job;
  std::vector<TInterfacePtr<ICalculateNetworkBinding>> bindings;
};

TEST(CalculateNetworkThreads, AJobTakesAStripAThreadComputesOnlyWhenNothingBetterIsLeft) {
  TOneThreadAndAJob test;
  test.run.Engine->Reset();
  test.run.Start();
  // Four strips per thread and per connection, one of which the thread computes.
  ASSERT_TRUE(WaitUntil([&] { return test.run.Calculate().Limit() == 1; }));
  EXPECT_EQ(test.run.Calculate().NetworkLimit(), 1);
  EXPECT_EQ(test.run.Calculate().Strips().size(), 8u);
  ASSERT_TRUE(WaitUntil([&] {
    const auto strips = test.run.Calculate().Strips();
    return std::any_of(strips.begin(), strips.end(),
                       [](const auto& s) { return s.Status == TComputeStatus::csComputing; });
  }));
  // The seven free strips first, each once; then the most recent of the strips the connection holds twice.
  std::vector<TCompute*> taken;
  for (int i = 0; i < 7; ++i) {
    TCompute* strip = test.Bind();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(test.StatusOf(strip), TComputeStatus::csEmpty);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), strip), 0);
    taken.push_back(strip);
  }
  EXPECT_EQ(test.Bind(), taken.back());
  // Once they are finished, the job takes over the thread's strip: locking it cancels the thread and waits.
  for (std::size_t i = 0; i < test.bindings.size(); ++i) {
    test.bindings[i]->LockStrip();
    test.bindings[i]->GetStrip()->SetStatus(TComputeStatus::csFinished);
    test.bindings[i]->UnlockStrip();
    test.bindings[i]->ReleaseStrip();
  }
  test.bindings.clear();
  TCompute* computing = test.Bind();
  ASSERT_NE(computing, nullptr);
  EXPECT_EQ(test.StatusOf(computing), TComputeStatus::csComputing);
  test.bindings.back()->LockStrip();
  EXPECT_EQ(computing->Status(), TComputeStatus::csInterrupted);
  computing->SetStatus(TComputeStatus::csFinished);
  test.bindings.back()->UnlockStrip();
  EXPECT_EQ(test.run.Owner->FinishedCount(), 0);
  // The job's release ends the run.
  test.bindings.back()->ReleaseStrip();
  EXPECT_EQ(test.run.Owner->FinishedCount(), 1);
}

TEST(CalculateNetworkThreads, AStopCancelsTheJobsAndWaitsForTheirRelease) {
  TOneThreadAndAJob test;
  test.run.Engine->Reset();
  test.run.Start();
  ASSERT_TRUE(WaitUntil([&] { return test.run.Calculate().NetworkLimit() == 1; }));
  ASSERT_NE(test.Bind(), nullptr);
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    EXPECT_TRUE(test.run.Engine->Stop());
    stopped.store(true);
  });
  ASSERT_TRUE(WaitUntil([&] { return test.job->FCancels.load() == 1; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(stopped.load());
  test.bindings.back()->ReleaseStrip();
  stopper.join();
  EXPECT_TRUE(stopped.load());
  EXPECT_EQ(test.run.Calculate().NetworkBindingCount(), 0);
}

TEST(CalculateNetworkThreads, TheLimitCountsConnectionsNotTheJobsTheyQueue) {
  TOneThreadAndAJob test;
  const auto second = MakeInterfaced<TIdleConnection>();
  CalculateNetworkManager()->AddConnection(*second);
  test.run.Engine->Reset();
  test.run.Start();
  ASSERT_TRUE(WaitUntil([&] { return test.run.Calculate().NetworkLimit() == 2; }));
  // The first connection queues two jobs; the second still gets a strip, a third connection none.
  ASSERT_NE(test.Bind(), nullptr);
  ASSERT_NE(test.Bind(), nullptr);
  const auto secondJob = MakeInterfaced<TTestJob>(second);
  const TInterfacePtr<ICalculateNetworkBinding> secondBinding = test.run.Calculate().AddNetworkBinding(*secondJob);
  ASSERT_NE(secondBinding, nullptr);
  const auto thirdJob = MakeInterfaced<TTestJob>(MakeInterfaced<TIdleConnection>());
  EXPECT_EQ(test.run.Calculate().AddNetworkBinding(*thirdJob), nullptr);
  // With one connection's share left, the jobs of the connection bound last are cancelled, not a queued one.
  // (Past the first moments of a run, so that the smaller share keeps the layout.)
  std::this_thread::sleep_for(std::chrono::milliseconds(TCalculateEngine::kRelayoutPeriod + 50));
  CalculateNetworkManager()->RemoveConnection(*second);
  EXPECT_EQ(test.run.Calculate().NetworkLimit(), 1);
  EXPECT_EQ(secondJob->FCancels.load(), 1);
  EXPECT_EQ(test.job->FCancels.load(), 0);
  secondBinding->ReleaseStrip();
  for (const auto& binding : test.bindings) binding->ReleaseStrip();
}

TEST(CalculateNetworkThreads, LayersThatReadImagesStayOnThisComputerAtEveryShareOut) {
  TOneThreadAndAJob test;
  test.run.Threads.store(2);
  test.run.Engine->Reset();
  test.run.Start(static_cast<TCalculateOptions>(TCalculateOption::coForceLocalThreads));
  ASSERT_TRUE(WaitUntil([&] { return test.run.Calculate().Limit() == 2; }));
  // A later share-out (every processed document update makes one) keeps the layer local.
  test.run.SetThreads(3);
  EXPECT_EQ(test.run.Calculate().Limit(), 3);
  EXPECT_EQ(test.run.Calculate().NetworkLimit(), 0);
  EXPECT_EQ(test.Bind(), nullptr);
}

TEST(CalculateNetworkThreads, ConnectionsAreSharedAmongTheDocumentsThatCalculate) {
  std::vector<TInterfacePtr<TIdleConnection>> connections;
  for (int i = 0; i < 3; ++i) {
    connections.push_back(MakeInterfaced<TIdleConnection>());
    CalculateNetworkManager()->AddConnection(*connections.back());
  }
  auto makeRun = [] {
    auto run = std::make_unique<TEngineRun>(fmLinear, 512, 8, 1, SlowIndex(1 << 20));
    run->Policy->SetConcurrency(TCalculateConcurrency::ccMultiThreadedWithNetwork);
    return run;
  };
  auto first = makeRun();
  auto second = makeRun();
  auto local = std::make_unique<TEngineRun>(fmLinear, 512, 8, 1, SlowIndex(1 << 20));
  first->Start();
  EXPECT_EQ(first->Manager->NetworkConnections(), 3);
  second->Start();
  local->Start();
  // The document registered last takes the spare connection; one without network takes none.
  EXPECT_EQ(first->Manager->NetworkConnections(), 1);
  EXPECT_EQ(second->Manager->NetworkConnections(), 2);
  EXPECT_EQ(second->Calculate().NetworkLimit(), 2);
  EXPECT_EQ(local->Manager->NetworkConnections(), 0);
  // A document that stops gives its connections back.
  second->Engine->Stop();
  EXPECT_EQ(first->Manager->NetworkConnections(), 3);
  EXPECT_EQ(first->Calculate().NetworkLimit(), 3);
  first->Engine->Stop();
  local->Engine->Stop();
  for (const auto& connection : connections) CalculateNetworkManager()->RemoveConnection(*connection);
}

TEST(CalculateNetworkThreads, ADocumentThatStartsWakesIdleServers) {
  TNetworkRun run(fmLinear, 64, 16, 2);
  const std::int32_t before = run.Servers[0]->WakeUps();
  run.RunToEnd();
  EXPECT_GT(run.Servers[0]->WakeUps(), before);
}

TEST(CalculateNetworkThreads, ALayerThatStartsInADocumentThatCalculatesWakesIdleServersToo) {
  TNetworkRun run(fmLinear, 512, 8, 1, SlowIndex(1 << 20));
  run.Start();
  // A second layer of the same document.
  TTestEngineOwner owner(*run.Policy, fmLinear, 64, 16, TLayerImageFormat::lfIndex,
                         [] { return std::make_unique<TFunctionEvaluator>(RegionIndex, StripeColor); });
  owner.Statistics().Start(64 * 16, kInsideSolidIndex);
  TInterfacePtr<ICalculateEngine> engine = CreateCalculateEngine(owner, owner.Statistics());
  const std::int32_t before = run.Servers[0]->WakeUps();
  engine->Start({0, 0, 64, 16}, {}, 0);
  EXPECT_GT(run.Servers[0]->WakeUps(), before);
  EXPECT_TRUE(owner.WaitForEnds(1));
  engine->Stop();
  engine.reset();
}

}  // namespace
}  // namespace zt
