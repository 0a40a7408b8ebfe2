// The update-thread side of a fractal window's display: a document's invalidations and redraw percentages, raised
// on its display update thread and on worker threads, reach the display on the main thread through the dispatcher
// (the main thread's own at once); while a live-resize preview runs only its end is told; and once the relay has
// gone, nothing reaches the display. Run under the thread sanitizer too.

#include "shell/fractal/DisplayUpdateRelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "document/Fractal.h"
#include "document/tests/support/ProgressWait.h"
#include "document/tests/support/TestFractal.h"

namespace zt {
namespace {

// Records what reaches it, and that it is reached on the main thread only.
class TRecordingTarget : public IDisplayUpdateTarget {
 public:
  void InvalidateImage(const TRect& r, bool now) override {
    Check();
    (now ? Immediate : Posted).push_back(r);
  }
  void DrawingProgressChanged() override {
    Check();
    ++ProgressChanges;
  }
  void LiveResizePreviewDone() override {
    Check();
    ++PreviewsDone;
  }
  int Calls() const { return static_cast<int>(Immediate.size() + Posted.size()) + ProgressChanges + PreviewsDone; }

  std::vector<TRect> Immediate;
  std::vector<TRect> Posted;
  int ProgressChanges = 0;
  int PreviewsDone = 0;

 private:
  void Check() const { EXPECT_EQ(std::this_thread::get_id(), FMain); }
  std::thread::id FMain = std::this_thread::get_id();
};

std::unique_ptr<TFractal> MakeFractal(int width, int height) {
  auto fractal = CreateFractal<TFractal>(TCalculationPurpose::cpNormal);
  fractal->BeginUpdate();
  fractal->Resize(width, height);
  testing::ShowMandelbrot(*fractal->ActiveLayer(), 60);
  fractal->EndUpdate("View");
  return fractal;
}

// Drains the dispatcher until Done holds (at most a minute).
template <class TDone>
bool DrainUntil(platform::TQueuedDispatcher& dispatcher, TDone done) {
  using namespace std::chrono_literals;
  for (auto waited = 0ms; waited < 60s; waited += 2ms) {
    dispatcher.ProcessPosted();
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

TEST(DisplayUpdateRelayThreads, TheDocumentsRepaintsReachTheDisplayOnTheMainThread) {
  platform::TQueuedDispatcher dispatcher;
  TRecordingTarget target;
  auto fractal = MakeFractal(200, 150);
  {
    TDisplayUpdateRelay relay(target, dispatcher);
    relay.Bind(fractal.get());
    fractal->UpdateManager().Redraw();
    testing::TProgressWait drain;
    drain.Pause = [&] {
      dispatcher.ProcessPosted();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    ASSERT_TRUE(testing::WaitWhileCalculating(*fractal, [&] {
      return fractal->Finished() && fractal->UpdateManager().UpdatesFinished() && dispatcher.Empty();
    }, drain));
    // The update thread's rectangles, posted; together the whole image.
    ASSERT_FALSE(target.Posted.empty());
    EXPECT_TRUE(target.Immediate.empty());
    TRect all{200, 150, 0, 0};
    for (const TRect& r : target.Posted)
      all = {std::min(all.Left, r.Left), std::min(all.Top, r.Top), std::max(all.Right, r.Right),
             std::max(all.Bottom, r.Bottom)};
    EXPECT_EQ((std::vector{all.Left, all.Top, all.Right, all.Bottom}), (std::vector{0, 0, 200, 150}));

    // On the main thread a rectangle is repainted at once; a repeated percentage is told once.
    fractal->UpdateManager().OnInvalidate(nullptr, {1, 2, 3, 4});
    ASSERT_EQ(target.Immediate.size(), 1u);
    EXPECT_EQ(target.Immediate[0].Bottom, 4);
    const int changes = target.ProgressChanges;
    relay.SetDrawingProgress(40);
    relay.SetDrawingProgress(40);
    dispatcher.ProcessPosted();
    EXPECT_EQ(relay.DrawingProgress(), 40);
    EXPECT_EQ(target.ProgressChanges, changes + 1);

    // While a preview runs: no repaint, and the end of the preview once the update manager is done.
    EXPECT_TRUE(relay.BeginPreview());
    EXPECT_FALSE(relay.BeginPreview());
    EXPECT_EQ(relay.PreviewLiveResize(), TPreviewLiveResize::lrPending);
    const std::size_t posted = target.Posted.size();
    std::thread([&] { fractal->UpdateManager().OnInvalidate(nullptr, {0, 0, 5, 5}); }).join();
    dispatcher.ProcessPosted();
    EXPECT_EQ(target.PreviewsDone, 1);
    EXPECT_EQ(target.Posted.size(), posted);
    EXPECT_EQ(relay.DrawingProgress(), 40);
  }
  // Unbound with the relay.
  dispatcher.ProcessPosted();
  const int calls = target.Calls();
  fractal->UpdateManager().OnInvalidate(nullptr, {0, 0, 1, 1});
  dispatcher.ProcessPosted();
  EXPECT_EQ(target.Calls(), calls);
}

// Worker threads raise the document's events without pause while the main thread takes what they post, and the
// relay goes in the middle of it: what they posted before runs into nothing, and nothing they raise later arrives.
TEST(DisplayUpdateRelayThreads, ARelayGoneWhileWorkersRaiseEventsLeavesTheDisplayAlone) {
  platform::TQueuedDispatcher dispatcher;
  TRecordingTarget target;
  auto fractal = MakeFractal(64, 48);
  ASSERT_TRUE(testing::WaitForFinished(*fractal));
  auto relay = std::make_unique<TDisplayUpdateRelay>(target, dispatcher);
  relay->Bind(fractal.get());
  std::atomic<bool> stop{false};
  std::atomic<int> raised{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; !stop.load(); ++i) {
        fractal->UpdateManager().OnInvalidate(nullptr, {t, i % 48, t + 1, i % 48 + 1});
        fractal->UpdateManager().OnProgress(nullptr, (i + t) % 100);
        ++raised;
      }
    });
  ASSERT_TRUE(DrainUntil(dispatcher, [&] { return raised.load() > 2000 && !target.Posted.empty(); }));
  EXPECT_GT(target.ProgressChanges, 0);
  relay.reset();
  const int calls = target.Calls();
  const int before = raised.load();
  ASSERT_TRUE(DrainUntil(dispatcher, [&] { return raised.load() > before + 2000; }));
  stop = true;
  for (std::thread& worker : workers) worker.join();
  dispatcher.ProcessPosted();
  EXPECT_EQ(target.Calls(), calls);
  EXPECT_TRUE(target.Immediate.empty());
}

}  // namespace
}  // namespace zt
