// The error manager's relay to the main thread, without Qt (the thread sanitizer runs it): notifications on the
// main thread are handled at once, those of worker threads are posted, never more than one waiting at a time, and
// a call posted before the relay went runs into nothing.

#include "editor/messages/ErrorManagerRelay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "formula/ErrorManager.h"

namespace zt {
namespace {

class ErrorManagerRelayThreads : public ::testing::Test {
 protected:
  static TErrorReportSettings FloodSettings() {
    TErrorReportSettings settings;
    settings.RunTimeMessageCount = 1000000;
    return settings;
  }

  TErrorManager FManager{FloodSettings};
  platform::TQueuedDispatcher FDispatcher;
  int FChanges = 0;
  int FPosted = 0;
};

TEST_F(ErrorManagerRelayThreads, HandlesTheMainThreadAtOnceAndPostsForWorkers) {
  TErrorManagerRelay relay(FManager, FDispatcher, [this] { ++FChanges; }, [this] { ++FPosted; });
  TObject sender;
  FManager.Attach(&sender, "entry");
  EXPECT_EQ(FChanges, 1);
  EXPECT_TRUE(FDispatcher.Empty());

  std::thread([&] { FManager.ReportRunTimeMessage(&sender, NoErrorPosId, "from a worker"); }).join();
  std::thread([&] { FManager.ReportRunTimeMessage(&sender, NoErrorPosId, "and another"); }).join();
  EXPECT_EQ(FChanges, 1);
  // One call waits for both.
  EXPECT_EQ(FDispatcher.ProcessPosted(), 1);
  EXPECT_EQ(FPosted, 1);
  std::thread([&] { FManager.ReportRunTimeMessage(&sender, NoErrorPosId, "later"); }).join();
  EXPECT_EQ(FDispatcher.ProcessPosted(), 1);
  EXPECT_EQ(FPosted, 2);
  EXPECT_EQ(relay.PostCount(), 2);
}

TEST_F(ErrorManagerRelayThreads, AFloodOfFourWorkersKeepsOneCallWaiting) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 5000;
  TErrorManagerRelay relay(FManager, FDispatcher, [this] { ++FChanges; }, [this] { ++FPosted; });
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i)
        FManager.ReportRunTimeMessage(nullptr, "flood.zfm", {i, 0}, TRunTimeError::reStackOverflow);
      --running;
    });
  int mostWaiting = 0;
  while (running > 0) mostWaiting = std::max(mostWaiting, FDispatcher.ProcessPosted());
  for (std::thread& thread : threads) thread.join();
  mostWaiting = std::max(mostWaiting, FDispatcher.ProcessPosted());
  EXPECT_EQ(FManager.Count(), kThreads * kPerThread);
  EXPECT_LE(mostWaiting, 1);
  EXPECT_GE(FPosted, 1);
  EXPECT_EQ(FPosted, relay.PostCount());
  EXPECT_EQ(FChanges, 0);
}

TEST_F(ErrorManagerRelayThreads, ACallPostedBeforeTheRelayWentDoesNothing) {
  auto relay = std::make_unique<TErrorManagerRelay>(FManager, FDispatcher, [this] { ++FChanges; },
                                                     [this] { ++FPosted; });
  std::thread([&] { FManager.ReportRunTimeMessage(nullptr, "x.zfm", {}, TRunTimeError::reStackOverflow); }).join();
  relay.reset();
  EXPECT_EQ(FDispatcher.ProcessPosted(), 1);
  EXPECT_EQ(FPosted, 0);
  // Unsubscribed: nothing more is posted.
  std::thread([&] { FManager.ReportRunTimeMessage(nullptr, "x.zfm", {}, TRunTimeError::reStackOverflow); }).join();
  EXPECT_TRUE(FDispatcher.Empty());
}

}  // namespace
}  // namespace zt
