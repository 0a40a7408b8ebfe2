#include "installer/setup/ProgramStart.h"

#include <spawn.h>
#include <vector>

#include "installer/SetupData.h"

extern char** environ;

namespace zt::setup {
namespace {

constexpr const char* kDesktopOpener = "xdg-open";

std::string CouldNotStart(const std::string& name) { return "Could not start '" + name + "'."; }

// Spawns Program with one argument, in WorkingFolder when given; Search looks the program up on PATH.
void Spawn(const std::string& program, const std::string& argument, const std::string& workingFolder, bool search,
           const std::string& shownName) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  if (!argument.empty()) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int failed = search ? ::posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ)
                            : ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw ESetupError(CouldNotStart(shownName));
}

}  // namespace

void OpenWithShell(const std::string& document) { Spawn(kDesktopOpener, document, {}, true, document); }

void StartProgram(const std::string& program, const std::string& workingFolder) {
  Spawn(program, {}, workingFolder, false, program);
}

}  // namespace zt::setup
