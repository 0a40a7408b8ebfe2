#pragma once
// A few helper threads for work that falls into independent pieces: pieces posted one at a time, each with a
// future that reports its end (or its exception), or a numbered range of pieces spread over the helpers and the
// calling thread. The helpers start with the program's floating-point state (they are TCommonThreads) and end
// when the pool is freed.
//
// One owner thread posts and waits; pieces that run side by side must not write to the same data.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

#include "foundation/threads/CommonThread.h"

namespace zt {

class TWorkerPool {
 public:
  // Helpers: threads beside the caller's. With none, a posted piece runs on the calling thread at once.
  explicit TWorkerPool(std::int32_t helpers);
  // Pieces that run are waited for; pieces still queued are dropped (their futures report a broken promise).
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  std::int32_t Helpers() const { return static_cast<std::int32_t>(FThreads.size()); }
  // The threads ForEach spreads its pieces over: the helpers and the caller.
  std::int32_t Workers() const { return Helpers() + 1; }

  // Queues Task for the next free helper.
  std::future<void> Post(std::function<void()> task);
  // Work(Index, Worker) for every Index below Count, each once, on the helpers and the calling thread; Worker
  // (0 for the caller, below Workers()) tells which thread runs it, so each thread can keep scratch data of its
  // own. Returns when every call has returned, then raises the first exception one raised (after one, the
  // pieces not yet begun are skipped).
  void ForEach(std::int32_t count, const std::function<void(std::int32_t index, std::int32_t worker)>& work);

 private:
  class THelperThread;

  // The next queued piece for a helper, waiting for one; an empty one once the pool is being freed.
  std::packaged_task<void()> NextTask();

  std::mutex FLock;
  std::condition_variable FQueued;
  std::deque<std::packaged_task<void()>> FQueue;
  bool FStopping = false;
  std::vector<TThreadPtr<THelperThread>> FThreads;
};

}  // namespace zt
