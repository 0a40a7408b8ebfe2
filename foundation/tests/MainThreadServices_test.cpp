#include "foundation/desktop/MainThreadServices.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/ExecutionState.h"
#include "platform/MainThreadDispatcher.h"

namespace zt {
namespace {

// Tests run on the process's main thread; the default dispatcher is drained here, as the user
// interface's event loop would.
int DrainMainThreadQueue() { return platform::DefaultQueuedDispatcher().ProcessPosted(); }

TEST(KeepAwake, CountedOnTheMainThread) {
  ASSERT_EQ(KeepAwakeCount(), 0);
  // The desktop hears only the changes of the state.
  std::vector<bool> heard;
  platform::SetSystemRequiredHook([&heard](bool required) { heard.push_back(required); });
  BeginKeepAwake();
  BeginKeepAwake();
  EndKeepAwake();
  EXPECT_EQ(KeepAwakeCount(), 1);
  EXPECT_TRUE(platform::SystemRequired());
  EndKeepAwake();
  EXPECT_EQ(KeepAwakeCount(), 0);
  EXPECT_FALSE(platform::SystemRequired());
  EndKeepAwake();  // without an open request: ignored, so the next Begin still keeps the system awake
  BeginKeepAwake();
  EXPECT_TRUE(platform::SystemRequired());
  EndKeepAwake();
  EXPECT_EQ(KeepAwakeCount(), 0);
  platform::SetSystemRequiredHook(nullptr);
  EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false}));
}

TEST(KeepAwake, RequestsFromAWorkerAreCountedOnTheMainThreadInPostingOrder) {
  ASSERT_EQ(KeepAwakeCount(), 0);
  DrainMainThreadQueue();
  // In posting order every End finds the Begin before it, and the first End finds none and is ignored:
  // the count ends at 1. Any other order ends elsewhere (all Begins first: 0).
  constexpr int kPairs = 50;
  std::thread worker([] {
    EndKeepAwake();
    for (int i = 0; i < kPairs; ++i) {
      BeginKeepAwake();
      if (i + 1 < kPairs) EndKeepAwake();
    }
  });
  worker.join();
  EXPECT_EQ(KeepAwakeCount(), 0);  // nothing counted on the worker itself
  EXPECT_EQ(DrainMainThreadQueue(), 2 * kPairs);
  EXPECT_EQ(KeepAwakeCount(), 1);
  EXPECT_TRUE(platform::SystemRequired());
  EndKeepAwake();
  EXPECT_FALSE(platform::SystemRequired());
}

class TTestScreen : public IScreenCursor {
 public:
  TCursor Cursor() override { return FCursor; }
  void SetCursor(TCursor cursor) override { FCursor = cursor; }

 private:
  TCursor FCursor = 5;
};

TEST(BusyCursor, NestsOnTheMainThreadAndIgnoresOtherThreads) {
  TTestScreen screen;
  SetScreenCursor(&screen);
  PushBusyCursor();
  PushBusyCursor();
  EXPECT_EQ(screen.Cursor(), crHourGlass);
  std::thread worker([] {
    PopBusyCursor();
    PopBusyCursor();
  });
  worker.join();
  EXPECT_EQ(screen.Cursor(), crHourGlass);
  PopBusyCursor();
  EXPECT_EQ(screen.Cursor(), crHourGlass);
  PopBusyCursor();
  EXPECT_EQ(screen.Cursor(), 5);
  PopBusyCursor();  // empty stack: nothing happens
  EXPECT_EQ(screen.Cursor(), 5);
  SetScreenCursor(nullptr);
  EXPECT_NE(&ScreenCursor(), &screen);
}

}  // namespace
}  // namespace zt
