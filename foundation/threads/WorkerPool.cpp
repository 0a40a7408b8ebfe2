/*
 * Runs pieces of work on helper threads that share one queue under FLock. Post queues a piece, and
 * a helper fetches it through NextTask and runs it outside the lock. ForEach posts one loop per
 * helper and runs the same loop itself, all drawing indices from one counter.
 */
#include "foundation/threads/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <exception>

namespace zt {

class TWorkerPool::THelperThread : public TGeneralThread {
 public:
  explicit THelperThread(TWorkerPool& pool) : TGeneralThread(false), FPool(pool) {}

 protected:
  void Execute() override {
    for (std::packaged_task<void()> task = FPool.NextTask(); task.valid(); task = FPool.NextTask()) task();
  }

 private:
  TWorkerPool& FPool;
};

TWorkerPool::TWorkerPool(std::int32_t helpers) {
  for (std::int32_t i = 0; i < helpers; ++i) FThreads.push_back(CreateThread<THelperThread>(*this));
}

TWorkerPool::~TWorkerPool() {
  {
    std::lock_guard lock(FLock);
    FStopping = true;
    FQueue.clear();
  }
  // Terminate does not wake a helper waiting in NextTask, so FStopping and this call must come
  // before the threads are joined.
  FQueued.notify_all();
  // Each thread ends once its piece has returned.
  FThreads.clear();
}

std::packaged_task<void()> TWorkerPool::NextTask() {
  std::unique_lock lock(FLock);
  FQueued.wait(lock, [this] { return FStopping || !FQueue.empty(); });
  if (FStopping) return {};
  std::packaged_task<void()> task = std::move(FQueue.front());
  FQueue.pop_front();
  return task;
}

std::future<void> TWorkerPool::Post(std::function<void()> task) {
  std::packaged_task<void()> piece(std::move(task));
  std::future<void> done = piece.get_future();
  if (FThreads.empty()) {
    piece();
    return done;
  }
  {
    std::lock_guard lock(FLock);
    FQueue.push_back(std::move(piece));
  }
  FQueued.notify_one();
  return done;
}

void TWorkerPool::ForEach(std::int32_t count,
                          const std::function<void(std::int32_t index, std::int32_t worker)>& work) {
  std::atomic<std::int32_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex errorLock;
  std::exception_ptr error;
  auto run = [&](std::int32_t worker) {
    for (std::int32_t index = next++; index < count && !failed; index = next++) {
      try {
        work(index, worker);
      } catch (...) {
        std::lock_guard lock(errorLock);
        if (!error) error = std::current_exception();
        failed = true;
      }
    }
  };
  std::vector<std::future<void>> helpers;
  // With 8 helpers and a count of 3, min(8, 2) posts 2 loops beside the caller's; a count of 0
  // posts none.
  for (std::int32_t worker = 1; worker <= std::min(Helpers(), count - 1); ++worker)
    helpers.push_back(Post([&run, worker] { run(worker); }));
  run(0);
  // The posted loops refer to locals of this call, so they must end before it returns or raises.
  for (std::future<void>& helper : helpers) helper.wait();
  if (error) std::rethrow_exception(error);
}

}  // namespace zt
