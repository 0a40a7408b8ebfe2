/*
 * Checks that a thread's identity and nice value belong to that thread alone, by comparing what a
 * worker sees with what the main thread sees. Workers report through plain shared variables, so
 * they are joined before those are read.
 */
#include "platform/SystemThread.h"

#include <gtest/gtest.h>

#include <thread>

namespace zt::platform {
namespace {

TEST(SystemThread, TellsTheMainThreadFromOthers) {
  EXPECT_TRUE(IsMainThread());
  const std::uint32_t mainId = CurrentThreadId();
  // Starts as true so that only the worker's own answer can satisfy the check.
  bool workerIsMain = true;
  std::uint32_t workerId = 0;
  std::thread worker([&] {
    workerIsMain = IsMainThread();
    workerId = CurrentThreadId();
  });
  worker.join();
  EXPECT_FALSE(workerIsMain);
  EXPECT_NE(workerId, mainId);
}

TEST(SystemThread, NiceValueIsPerThread) {
  std::optional<int> before, after, mainAfter;
  const std::optional<int> mainBefore = ThreadNiceValue(CurrentThreadId());
  std::thread worker([&] {
    before = ThreadNiceValue(CurrentThreadId());
    ASSERT_TRUE(before);
    EXPECT_TRUE(SetThreadNiceValue(CurrentThreadId(), *before + 1));  // lowering is always allowed
    after = ThreadNiceValue(CurrentThreadId());
  });
  worker.join();
  EXPECT_EQ(after, *before + 1);
  EXPECT_EQ(ThreadNiceValue(CurrentThreadId()), mainBefore);
}

}  // namespace
}  // namespace zt::platform
