#include "platform/ProcessStart.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>
#include <vector>

extern char** environ;

namespace zt::platform {

namespace {
constexpr const char* kDesktopOpener = "xdg-open";

// Nobody waits for a started program, so a thread of its own collects its exit status; otherwise every program
// started would stay a zombie until this one ends.
void ReapWhenEnded(pid_t child) {
  std::thread([child] {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}
}  // namespace

int StartProcess(const std::string& program, const std::string& argument, const std::string& workingFolder,
                 bool search) {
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
  if (!failed) ReapWhenEnded(child);
  return failed;
}

int RunProcessAndWait(const std::string& program, const std::string& argument) {
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
  pid_t child = 0;
  if (::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int OpenWithDesktop(const std::string& document) { return StartProcess(kDesktopOpener, document, {}, true); }

}  // namespace zt::platform
