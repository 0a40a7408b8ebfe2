#pragma once
// Deferred start-up jobs. Process-wide services are made before the settings, the folders and the user interface
// are ready; work of theirs that needs those (opening caches, reading the recent documents, loading the render
// queue) is queued here and run once, in the order queued, by the start-up code after the settings are loaded and
// before the main form is shown (in server mode too).
//
// Main thread only, during start-up.

#include <functional>
#include <vector>

namespace zt {

class TInitializationManager {
 public:
  using TJob = std::function<void()>;

  void AddJob(TJob job);
  // Runs the jobs queued when the call began, in order, then empties the list: a job queued by a running job is
  // dropped with the rest. An exception from a job leaves the call; the jobs after it do not run and the list is
  // kept.
  void RunJobs();
  bool Empty() const { return FJobs.empty(); }
  // Drops every queued job (tests).
  void Clear() { FJobs.clear(); }

 private:
  std::vector<TJob> FJobs;
};

// The process's list, alive from the first use to the end of the process.
TInitializationManager& InitializationManager();

}  // namespace zt
