// A program with a render queue of its own, as the desktop program has one, for the tests that end it (normally
// or with kill -9) and start it again on the same settings:
//   zt_render_queue_program SETTINGS-FOLDER SYSTEM-FOLDER [--reset-ms N] run
//       takes up the saved queue, then runs until no job of it is active
//   zt_render_queue_program SETTINGS-FOLDER SYSTEM-FOLDER [--reset-ms N] add PARAMETER-FILE DESTINATION BUDGET
//       the same, then queues a new job rendering the parameter set of the file to DESTINATION (a PNG file) with
//       blocks that fit BUDGET bytes
// After the queue is loaded it prints "attempts N" (the counted start-ups) and one line "job ID STATUS" per job
// (STATUS: "idle" or "active"); "added" once a new job is queued, "reset" when the counter of start-ups was set
// back while jobs run, and once no job is active "done". --reset-ms shortens the time after which a
// start-up counts as good. Exit code 0, 2 for bad arguments or no environment.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "compiler/Compiler.h"
#include "document/RenderManager.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/InitializationManager.h"
#include "platform/MainThreadDispatcher.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: zt_render_queue_program SETTINGS SYSTEM [--reset-ms N] run|add FILE DEST BUDGET\n");
  return 2;
}

std::unique_ptr<zt::TRenderJob> NewJob(const std::string& folder, const std::string& parameterFile,
                                       const std::string& destination, std::int64_t budget) {
  std::ifstream file(parameterFile, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  auto job = std::make_unique<zt::TRenderJob>(folder);
  zt::TRenderJobHeader& h = job->Settings();
  h.Caption = "Queued";
  h.Source = parameterFile;
  h.Destination = destination;
  h.Parameters = text.str();
  h.Format = zt::TExportFormat::efPNG;
  h.Width = 96;
  h.Height = 72;
  h.Window = {0, 0, h.Width, h.Height};
  h.Options = {zt::TRenderOption::roGenerateLog, zt::TRenderOption::roSingleFrame};
  job->SetMemoryBudget(budget);
  return job;
}

bool AnyActive(zt::TRenderManager& queue) {
  zt::TLockGuard guard(queue);
  for (std::int32_t i = 0; i < queue.Count(); ++i)
    if (queue.Job(i)->Status() != zt::TRenderStatus::rsIdle) return true;
  return false;
}

std::int32_t StoredLoadAttempts() {
  return zt::ConfigManager()
      ->AutoReader(zt::TRenderManager::kSettingsSection)
      ->GetSerializer()
      .SerializeInteger(zt::TRenderManager::kLoadAttemptsSetting, -1, -1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const std::string system = argv[2];
  int next = 3;
  std::chrono::milliseconds resetDelay = zt::TRenderManager::kLoadAttemptsResetDelay;
  if (std::string(argv[next]) == "--reset-ms" && argc > next + 2) {
    resetDelay = std::chrono::milliseconds(std::stoll(argv[next + 1]));
    next += 2;
  }
  const std::string command = argv[next];
  if (!(command == "run" && argc == next + 1) && !(command == "add" && argc == next + 4)) return Usage();

  ::setenv("XDG_CONFIG_HOME", argv[1], 1);
  zt::InitializeConfigManager(zt::MakeConfigManager<zt::TConfigManager>("\\Software\\Zentrovarium\\6.0\\"));
  zt::InitializeCompiler();
  {
    zt::TRenderManager queue(system, &zt::InitializationManager(), resetDelay);
    zt::InitializationManager().RunJobs();
    std::printf("attempts %d\n", queue.LoadAttempts());
    {
      zt::TLockGuard guard(queue);
      for (std::int32_t i = 0; i < queue.Count(); ++i)
        std::printf("job %d %s\n", queue.Job(i)->Id(),
                    queue.Job(i)->Status() == zt::TRenderStatus::rsIdle ? "idle" : "active");
    }
    std::fflush(stdout);
    if (command == "add") {
      queue.Add(NewJob(system, argv[next + 1], argv[next + 2], std::stoll(argv[next + 3])));
      std::printf("added\n");
      std::fflush(stdout);
    }
    bool reset = false;
    while (AnyActive(queue)) {
      zt::platform::DefaultQueuedDispatcher().ProcessPosted();
      if (!reset && StoredLoadAttempts() == 0) {
        reset = true;
        std::printf("reset\n");
        std::fflush(stdout);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    zt::platform::DefaultQueuedDispatcher().ProcessPosted();
  }
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}
