#include "network/tests/ServerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

extern char** environ;

namespace zt::test {

namespace {

constexpr std::string_view kListening = "Listening on port ";
constexpr auto kStartTimeout = std::chrono::seconds(30);

std::string ServerProgram() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zt_network_server").string();
}

}  // namespace

TServerProcess::TServerProcess(const std::vector<std::string>& options, const std::string& program) {
  std::vector<std::string> args{program.empty() ? ServerProgram() : program, "--port", "0"};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  const bool spawned = ::posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (!spawned) {
    FPid = -1;
    ::close(pipeFds[0]);
    return;
  }
  FReader = std::thread([this, fd = pipeFds[0]] { ReadLog(fd); });
  // The reader fills in the port from the server's log.
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      const std::lock_guard guard(FSection);
      for (const std::string& line : FLog) {
        const std::size_t at = line.find(kListening);
        if (at != std::string::npos) FPort = static_cast<std::uint16_t>(std::stoi(line.substr(at + kListening.size())));
      }
      if (FPort != 0) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TServerProcess::~TServerProcess() {
  if (FPid > 0) {
    ::kill(FPid, SIGTERM);
    ::waitpid(FPid, nullptr, 0);
  }
  if (FReader.joinable()) FReader.join();
}

void TServerProcess::Kill() {
  if (FPid <= 0) return;
  ::kill(FPid, SIGKILL);
  ::waitpid(FPid, nullptr, 0);
  FPid = -1;
}

std::vector<std::string> TServerProcess::LogLines() {
  const std::lock_guard guard(FSection);
  return FLog;
}

void TServerProcess::ReadLog(int fd) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(count));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      const std::lock_guard guard(FSection);
      FLog.push_back(pending.substr(0, end));
    }
  }
  ::close(fd);
}

}  // namespace zt::test
