// A program that takes up the render job stored under an id and renders it to the end, so that a test can kill
// it at any moment (kill -9) and take the job up again in a new process.
//   zt_render_job_program SYSTEM-FOLDER ID [MEMORY-BUDGET]
// (the budget in bytes sets the block height of a job that has not started yet)
// Exit code 0 when the job finished, 1 when it could not be loaded, 2 without a test environment.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "document/RenderJob.h"
#include "layers/tests/support/TestEnvironment.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || !zt::testing::PrepareLayerTestEnvironment()) return 2;
  zt::TRenderJob job(argv[1]);
  if (argc == 4) job.SetMemoryBudget(std::stoll(argv[3]));
  try {
    job.LoadFromDisk(std::stoi(argv[2]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  job.Start();
  while (job.Status() != zt::TRenderStatus::rsFinished)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}
