/*
 * Checks the job queue for one-time start-up work: AddJob only stores a job, RunJobs runs the
 * stored ones in order and then empties the list. Each job leaves its mark in calls, so order and
 * repetition can be read from it.
 */
#include "foundation/InitializationManager.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zt {
namespace {

TEST(InitializationManager, RunsEachJobOnceInOrderAndLaterJobsAtTheNextCall) {
  TInitializationManager manager;
  std::vector<std::string> calls;
  manager.AddJob([&] { calls.push_back("a"); });
  manager.AddJob([&] {
    calls.push_back("b");
    // Queued while the list runs: dropped with the rest.
    manager.AddJob([&] { calls.push_back("added while running"); });
  });
  manager.RunJobs();
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(manager.Empty());
  manager.RunJobs();
  EXPECT_EQ(calls.size(), 2u);

  manager.AddJob([&] { calls.push_back("c"); });
  // Adding runs nothing by itself, even after an earlier run.
  EXPECT_EQ(calls.size(), 2u);
  manager.RunJobs();
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(InitializationManager, AFailingJobStopsTheRunAndKeepsTheList) {
  TInitializationManager manager;
  std::vector<std::string> calls;
  manager.AddJob([&] { calls.push_back("a"); });
  manager.AddJob([] { throw std::runtime_error("cache folder missing"); });
  manager.AddJob([&] { calls.push_back("c"); });
  EXPECT_THROW(manager.RunJobs(), std::runtime_error);
  EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
  // The list is emptied only after a complete run, so the failed job and those around it remain.
  EXPECT_FALSE(manager.Empty());
}

}  // namespace
}  // namespace zt
