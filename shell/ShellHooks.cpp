#include "shell/ShellHooks.h"

namespace zt {

TShellHooks& ShellHooks() {
  static TShellHooks hooks;
  return hooks;
}

void ReportStartupStep(TStartupStep step) {
  if (ShellHooks().OnStartupStep) ShellHooks().OnStartupStep(step);
}

void TJobList::AddJob(std::function<void()> job) { FJobs.push_back(std::move(job)); }

void TJobList::RunJobs() {
  while (!FJobs.empty()) {
    std::vector<std::function<void()>> jobs;
    jobs.swap(FJobs);
    for (auto& job : jobs) job();
  }
}

TJobList& StartupJobs() {
  static TJobList jobs;
  return jobs;
}

}  // namespace zt
