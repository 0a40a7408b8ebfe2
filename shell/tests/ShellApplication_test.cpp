/*
 * Checks that work handed over by worker threads reaches the main thread, and that a termination
 * request leaves local event loops usable. The workers are joined before the main thread waits, so
 * their requests must outlive them. The keep-awake count and the terminated state outlast a single
 * test, so each is reset at the end.
 */
#include "shell/ShellApplication.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <thread>

#include "foundation/desktop/MainThreadServices.h"
#include "platform/ExecutionState.h"
#include "platform/MainThreadDispatcher.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt {
namespace {

TEST(ShellApplication, WhatWorkersPostRunsOnTheMainThreadInOrder) {
  std::vector<int> order;
  bool onMainThread = true;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i)
      platform::MainThreadDispatcher().Post([&, i] {
        // The index is captured by value because the worker's loop is over by the time this runs.
        order.push_back(i);
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
      });
  });
  // The main thread blocks here, so a Post that waited for its callback would deadlock.
  worker.join();
  EXPECT_TRUE(test::WaitFor([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(onMainThread);
}

TEST(ShellApplication, KeepAwakeRequestsOfWorkersAreCountedOnTheMainThread) {
  ASSERT_EQ(KeepAwakeCount(), 0);
  std::thread([] { BeginKeepAwake(); }).join();
  EXPECT_TRUE(test::WaitFor([] { return KeepAwakeCount() == 1; }));
  EXPECT_TRUE(platform::SystemRequired());
  std::thread([] { EndKeepAwake(); }).join();
  EXPECT_TRUE(test::WaitFor([] { return KeepAwakeCount() == 0; }));
  EXPECT_FALSE(platform::SystemRequired());
}


TEST(ShellApplication, TerminatedInAModalLoopOutsideTheProgramsLoopLaterLoopsStillRun) {
  TShellApplication& application = *TShellApplication::Instance();
  QEventLoop modal;
  QTimer::singleShot(0, &modal, [&] {
    application.Terminate(3);
    // The modal loop must return this 1, not the program's exit code 3.
    modal.exit(1);
  });
  EXPECT_EQ(modal.exec(), 1);
  QEventLoop later;
  QTimer::singleShot(0, &later, [&] { later.exit(5); });
  // Still terminated, yet a new loop must run until its own timer ends it with 5.
  EXPECT_EQ(later.exec(), 5);
  EXPECT_TRUE(application.Terminated());
  EXPECT_EQ(application.ExitCode(), 3);
  application.ResetTerminated();
}
}  // namespace
}  // namespace zt
