#pragma once
// The way worker threads hand work to the main (user-interface) thread: post a function, the main thread runs
// it later, in posting order. The user interface implements this with its event loop; tests and headless
// programs use TQueuedDispatcher and drain it themselves.

#include <deque>
#include <functional>
#include <mutex>

namespace zt::platform {

class IMainThreadDispatcher {
public:
  virtual ~IMainThreadDispatcher() = default;
  // Queues Task for the main thread. Safe from any thread; never runs Task on the caller's stack.
  virtual void Post(std::function<void()> task) = 0;
};

// A plain queue: Post appends, ProcessPosted runs what was posted so far on the calling thread.
class TQueuedDispatcher : public IMainThreadDispatcher {
public:
  void Post(std::function<void()> task) override;
  // Runs every task queued before the call (tasks posted while it runs wait for the next call).
  // Returns the number of tasks run.
  int ProcessPosted();
  bool Empty() const;

private:
  mutable std::mutex FLock;
  std::deque<std::function<void()>> FTasks;
};

// The process-wide dispatcher. Until one is installed, posts go to a built-in TQueuedDispatcher.
IMainThreadDispatcher& MainThreadDispatcher();
// Installs Dispatcher (not owned; it must outlive its use) or, with nullptr, returns to the built-in queue.
void SetMainThreadDispatcher(IMainThreadDispatcher* dispatcher);
// The built-in queue, for headless programs and tests that drain it.
TQueuedDispatcher& DefaultQueuedDispatcher();

}  // namespace zt::platform
