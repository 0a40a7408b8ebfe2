/*
 * Checks that TQueuedDispatcher stores posted tasks until ProcessPosted runs them on its caller's
 * thread and returns how many ran, and that SetMainThreadDispatcher swaps the dispatcher used by
 * the whole process.
 */
#include "platform/MainThreadDispatcher.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zt::platform {
namespace {

TEST(MainThreadDispatcher, RunsPostedTasksInOrderOnTheDrainingThread) {
  TQueuedDispatcher queue;
  std::vector<int> seen;
  const auto mainId = std::this_thread::get_id();
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i)
      queue.Post([&seen, i, mainId] {
        EXPECT_EQ(std::this_thread::get_id(), mainId);
        seen.push_back(i);
      });
  });
  // Joining first means all 100 tasks are queued before the drain, so the count is exact.
  worker.join();
  EXPECT_EQ(queue.ProcessPosted(), 100);
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_TRUE(queue.Empty());
}

TEST(MainThreadDispatcher, TaskPostedWhileDrainingWaitsForTheNextRound) {
  TQueuedDispatcher queue;
  int runs = 0;
  queue.Post([&] {
    ++runs;
    // Joins the queue during a round already under way, so the rounds return 1 and 1, not 2.
    queue.Post([&] { ++runs; });
  });
  EXPECT_EQ(queue.ProcessPosted(), 1);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(queue.ProcessPosted(), 1);
  EXPECT_EQ(runs, 2);
}

TEST(MainThreadDispatcher, InstalledDispatcherReplacesTheDefaultQueue) {
  TQueuedDispatcher mine;
  SetMainThreadDispatcher(&mine);
  MainThreadDispatcher().Post([] {});
  EXPECT_FALSE(mine.Empty());
  // Uninstalled before mine is destroyed, as the global setting would otherwise outlive it.
  SetMainThreadDispatcher(nullptr);
  EXPECT_EQ(&MainThreadDispatcher(), &DefaultQueuedDispatcher());
  mine.ProcessPosted();
}

}  // namespace
}  // namespace zt::platform
