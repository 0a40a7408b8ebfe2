/*
 * Checks a guard that runs its clean-up when the scope ends, normally or by an exception, unless
 * it was released before.
 */
#include "foundation/ScopeExit.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zt::scope_exit {
namespace {

TEST(ScopeExit, CleansUpWhenTheScopeEndsOnEveryPath) {
  int cleanUps = 0;
  {
    TScopeExit guard([&] { ++cleanUps; });
  }
  EXPECT_EQ(cleanUps, 1);
  EXPECT_THROW(
      {
        TScopeExit guard([&] { ++cleanUps; });
        throw std::runtime_error("work failed");
      },
      std::runtime_error);
  EXPECT_EQ(cleanUps, 2);
}

TEST(ScopeExit, ReleasedGuardDoesNotCleanUp) {
  int cleanUps = 0;
  {
    TScopeExit guard([&] { ++cleanUps; });
    guard.Release();
  }
  EXPECT_EQ(cleanUps, 0);
}

TEST(ScopeExit, CleanUpErrorLeavesTheScopeUnlessAnotherErrorAlreadyDoes) {
  const auto failingCleanUp = [] { throw std::logic_error("clean-up failed"); };
  EXPECT_THROW({ TScopeExit guard(failingCleanUp); }, std::logic_error);
  try {
    // A destructor that lets an exception out during unwinding ends the program, so the guard has
    // to drop the clean-up's error here and let the first one travel on.
    TScopeExit guard(failingCleanUp);
    throw std::runtime_error("work failed");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "work failed");
  }
}

TEST(ScopeExit, GuardInsideAHandlerSeesOnlyItsOwnScope) {
  // A guard made while an exception is being handled still lets its clean-up's error leave.
  try {
    throw std::runtime_error("handled");
  } catch (const std::runtime_error&) {
    // The outer error is already caught, so it is not leaving this scope. A guard that merely
    // asked whether some exception exists would wrongly hold back its own.
    EXPECT_THROW({ TScopeExit guard([] { throw std::logic_error("clean-up failed"); }); }, std::logic_error);
  }
}

}  // namespace
}  // namespace zt::scope_exit
