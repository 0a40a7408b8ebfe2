/*
 * Checks the two ways of giving work to a TWorkerPool. ForEach spreads numbered pieces over the
 * helpers and the calling thread and returns when they are done, while Post hands over one piece
 * and returns a future. Errors come back to the caller in both cases, thrown by ForEach or by the
 * future's get. A pool without helpers has to work too, on the calling thread alone.
 */
#include "foundation/threads/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zt {
namespace {

TEST(WorkerPoolThreads, ForEachRunsEveryIndexOnceOnTheWorkersItNames) {
  for (std::int32_t helpers : {0, 1, 4}) {
    TWorkerPool pool(helpers);
    // The calling thread counts as a worker, so worker numbers run from 0 to helpers.
    EXPECT_EQ(pool.Workers(), helpers + 1);
    for (std::int32_t count : {0, 1, 3, 1000}) {
      SCOPED_TRACE(std::to_string(helpers) + " helpers, " + std::to_string(count) + " pieces");
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
      std::vector<std::atomic<int>> byWorker(static_cast<std::size_t>(pool.Workers()));
      pool.ForEach(count, [&](std::int32_t index, std::int32_t worker) {
        ++runs[static_cast<std::size_t>(index)];
        // A failed ASSERT leaves only this lambda, which is enough to keep a wrong number from
        // indexing byWorker.
        ASSERT_GE(worker, 0);
        ASSERT_LT(worker, pool.Workers());
        ++byWorker[static_cast<std::size_t>(worker)];
      });
      for (const std::atomic<int>& run : runs) EXPECT_EQ(run, 1);
      int total = 0;
      for (const std::atomic<int>& n : byWorker) total += n;
      EXPECT_EQ(total, count);
    }
  }
}

TEST(WorkerPoolThreads, ForEachRaisesTheFirstErrorOnceEveryPieceHasReturned) {
  TWorkerPool pool(3);
  std::atomic<int> running{0};
  EXPECT_THROW(pool.ForEach(200,
                            [&](std::int32_t index, std::int32_t) {
                              ++running;
                              std::this_thread::yield();
                              // Lowered before the throw, so that the failing piece balances its
                              // own count.
                              --running;
                              if (index == 5) throw std::runtime_error("piece 5");
                            }),
               std::runtime_error);
  // Pieces use locals of the caller by reference, so none may still run once ForEach has thrown.
  EXPECT_EQ(running, 0);
  // The pool still works afterwards.
  std::atomic<int> runs{0};
  pool.ForEach(10, [&](std::int32_t, std::int32_t) { ++runs; });
  EXPECT_EQ(runs, 10);
}

TEST(WorkerPoolThreads, PostedPiecesRunOnHelpersOrAtOnceWithoutThem) {
  TWorkerPool alone(0);
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id ranOn;
  std::future<void> done = alone.Post([&] { ranOn = std::this_thread::get_id(); });
  // With no wait at all the future is ready, so the piece ran inside Post.
  EXPECT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(ranOn, caller);

  TWorkerPool pool(2);
  std::set<std::thread::id> threads;
  std::mutex lock;
  std::vector<std::future<void>> pieces;
  for (int i = 0; i < 20; ++i)
    pieces.push_back(pool.Post([&] {
      // Both helpers may insert at the same time. The reads below need no lock, because each piece
      // has been waited for by then.
      std::lock_guard guard(lock);
      threads.insert(std::this_thread::get_id());
    }));
  std::future<void> failing = pool.Post([] { throw std::runtime_error("failed"); });
  for (std::future<void>& piece : pieces) piece.get();
  EXPECT_THROW(failing.get(), std::runtime_error);
  EXPECT_EQ(threads.count(caller), 0u);
  // One quick helper may take all pieces, so two threads is only the upper bound.
  EXPECT_LE(threads.size(), 2u);
}

}  // namespace
}  // namespace zt
