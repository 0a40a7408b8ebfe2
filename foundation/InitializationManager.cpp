#include "foundation/InitializationManager.h"

namespace zt {

void TInitializationManager::AddJob(TJob job) { FJobs.push_back(std::move(job)); }

void TInitializationManager::RunJobs() {
  // A job may queue another one and so grow the list: only the jobs there at the start run, found by index.
  const std::size_t count = FJobs.size();
  for (std::size_t i = 0; i < count; ++i) {
    TJob job = FJobs[i];
    job();
  }
  FJobs.clear();
}

TInitializationManager& InitializationManager() {
  static TInitializationManager manager;
  return manager;
}

}  // namespace zt
