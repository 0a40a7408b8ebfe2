/*
 * Starts programs through posix_spawn with an argument array. Spawn is the common path of
 * StartProcess and both OpenWithDesktop forms; PlaySoundFile sets up its own spawn because it
 * redirects the output. The children of these go to ReapWhenEnded, whose detached thread collects
 * the exit status, while RunProcessAndWait blocks and collects it itself.
 */
#include "platform/ProcessStart.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <utility>
#include <thread>
#include <vector>

extern char** environ;

namespace zt::platform {

namespace {
constexpr const char* kDesktopOpener = "xdg-open";
constexpr const char* kSoundPlayers[] = {"pw-play", "paplay", "aplay"};

// Nobody waits for a started program, so a thread of its own collects its exit status (and hands it to Ended when
// given); otherwise every program started would stay a zombie until this one ends.
void ReapWhenEnded(pid_t child, std::function<void(int status)> ended = {}) {
  // The thread is detached and may outlive the call that started the program, so whatever the
  // callback refers to must live until the child has ended.
  std::thread([child, ended = std::move(ended)] {
    int status = 0;
    pid_t result = 0;
    // A signal handler can interrupt waitpid before the child ends; the call is repeated until it
    // yields the child or another error.
    while ((result = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (ended) ended(result == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }).detach();
}
// The first executable Name in a folder of PATH; empty when none.
std::string FindOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "";
  while (!folders.empty()) {
    const auto colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    // The part after the colon is left for the next round: for "/a:/b" the folder is "/a" and "/b"
    // remains. Without a colon the rest becomes empty, which ends the loop.
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty()) continue;
    std::string candidate = std::string(folder) + "/" + std::string(name);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// StartProcess, with the started program's end handed to Ended.
int Spawn(const std::string& program, const std::string& argument, const std::string& workingFolder, bool search,
          std::function<void(int status)> ended) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  // argv wants plain char pointers; the strings stay the caller's and have to live only until the
  // spawn call returns.
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  if (!argument.empty()) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  // Both calls return the error number itself instead of setting errno, so the result can be
  // passed on as it is.
  const int failed = search ? ::posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ)
                            : ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (!failed) ReapWhenEnded(child, std::move(ended));
  return failed;
}

}  // namespace

int StartProcess(const std::string& program, const std::string& argument, const std::string& workingFolder,
                 bool search) {
  return Spawn(program, argument, workingFolder, search, {});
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

int OpenWithDesktop(const std::string& document, std::function<void(int status)> ended) {
  return Spawn(kDesktopOpener, document, {}, true, std::move(ended));
}

bool PlaySoundFile(const std::string& fileName) {
  std::string player;
  for (const char* name : kSoundPlayers)
    if (player = FindOnPath(name); !player.empty()) break;
  if (player.empty()) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A player's messages are no concern of the program's output.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // Must follow the open: file actions run in the order they were added, so standard error joins
  // standard output on /dev/null.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  char* argv[] = {player.data(), const_cast<char*>(fileName.c_str()), nullptr};
  pid_t child = 0;
  // FindOnPath already gave the path of the player, so no second search is needed.
  const int failed = ::posix_spawn(&child, player.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return false;
  ReapWhenEnded(child);
  return true;
}

}  // namespace zt::platform
