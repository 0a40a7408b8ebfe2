// The relay of a browser window's preview threads to its main thread, without Qt (the thread sanitizer runs it):
// reports of three threads arrive on the main thread with the thread's number, and a report posted before the
// window went runs into nothing.

#include "editor/browser/PreviewUpdateRelay.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace zt {
namespace {

constexpr int kThreads = 3;
constexpr int kPerThread = 2000;

class PreviewUpdateRelayThreads : public ::testing::Test {
 protected:
  // Three threads report Count times each, while the main thread runs what reached it.
  void Report(TPreviewUpdateRelay& relay, int count) {
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&relay, &running, t, count] {
        for (int i = 0; i < count; ++i) relay.Post(t);
        --running;
      });
    while (running.load() > 0) FDispatcher.ProcessPosted();
    for (std::thread& thread : threads) thread.join();
  }

  platform::TQueuedDispatcher FDispatcher;
  std::array<int, kThreads> FUpdates{};
};

TEST_F(PreviewUpdateRelayThreads, EveryReportReachesTheMainThreadWithItsThread) {
  TPreviewUpdateRelay relay(FDispatcher, [this](int thread) { ++FUpdates.at(static_cast<std::size_t>(thread)); });
  Report(relay, kPerThread);
  while (!FDispatcher.Empty()) FDispatcher.ProcessPosted();
  for (const int updates : FUpdates) EXPECT_EQ(updates, kPerThread);
  EXPECT_EQ(relay.PostCount(), kThreads * kPerThread);
  EXPECT_EQ(relay.DeliveredCount(), kThreads * kPerThread);
}

TEST_F(PreviewUpdateRelayThreads, AReportPostedBeforeTheWindowWentRunsIntoNothing) {
  auto relay = std::make_unique<TPreviewUpdateRelay>(
      FDispatcher, [this](int thread) { ++FUpdates.at(static_cast<std::size_t>(thread)); });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&relay, t] {
      for (int i = 0; i < kPerThread; ++i) relay->Post(t);
    });
  for (std::thread& thread : threads) thread.join();
  // The window goes with the reports still queued.
  relay.reset();
  EXPECT_FALSE(FDispatcher.Empty());
  while (!FDispatcher.Empty()) FDispatcher.ProcessPosted();
  for (const int updates : FUpdates) EXPECT_EQ(updates, 0);
}

}  // namespace
}  // namespace zt
