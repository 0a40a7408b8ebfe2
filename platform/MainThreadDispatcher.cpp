/*
 * Posted work goes to the installed dispatcher or, without one, to a mutex-guarded queue that runs
 * nothing until ProcessPosted is called.
 */
#include "platform/MainThreadDispatcher.h"

#include <atomic>

namespace zt::platform {

void TQueuedDispatcher::Post(std::function<void()> task) {
  std::lock_guard<std::mutex> guard(FLock);
  FTasks.push_back(std::move(task));
}

int TQueuedDispatcher::ProcessPosted() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> guard(FLock);
    // Taking the whole batch lets the tasks run without the lock, so a task may call Post without
    // deadlock.
    batch.swap(FTasks);
  }
  for (auto& task : batch) task();
  return static_cast<int>(batch.size());
}

bool TQueuedDispatcher::Empty() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FTasks.empty();
}

namespace {
std::atomic<IMainThreadDispatcher*> InstalledDispatcher{nullptr};
}

TQueuedDispatcher& DefaultQueuedDispatcher() {
  static TQueuedDispatcher queue;
  return queue;
}

IMainThreadDispatcher& MainThreadDispatcher() {
  IMainThreadDispatcher* installed = InstalledDispatcher.load(std::memory_order_acquire);
  return installed ? *installed : DefaultQueuedDispatcher();
}

void SetMainThreadDispatcher(IMainThreadDispatcher* dispatcher) {
  // Pairs with the acquire load in MainThreadDispatcher, so a posting thread sees the dispatcher
  // fully built. Tasks already in the built-in queue stay there.
  InstalledDispatcher.store(dispatcher, std::memory_order_release);
}

}  // namespace zt::platform
