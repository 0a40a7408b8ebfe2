/*
 * Runs a calculation server as a child process and learns its port from its log. Both ways of
 * starting prepare a private temporary folder, arguments and a changed environment, then go
 * through Start, which spawns the program with one output redirected into a pipe. A reader thread
 * splits the pipe's bytes into lines under the mutex, while Start polls those lines for the port.
 * A failed spawn, or a server that names no port in time, leaves the port at 0.
 */
#include "network/tests/ServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/ProgramVersion.h"

extern char** environ;

namespace zt::test {

namespace {

constexpr std::string_view kListening = "Listening on port ";
constexpr auto kStartTimeout = std::chrono::seconds(30);

std::string ServerProgram() {
  // The link names the running executable, so the result does not depend on the working directory.
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zt_network_server").string();
}

// A port of loopback that nobody listens on just now; 0 when none could be had.
std::uint16_t FreePort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  std::uint16_t port = 0;
  // The address was zeroed, so bind asks for port 0 and the kernel picks a free one, which
  // getsockname then reads back.
  if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  ::close(probe);
  return port;
}

// A new folder in the temporary folder, named after Prefix; empty when it could not be made.
std::string NewTemporaryFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp overwrites the six X in place, so it needs the string's own writable buffer.
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// This process's environment with Changes ("NAME=value") in place of the variables of the same names.
std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> result;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view text(*variable);
    // The name keeps its "=", so a change to "TMPDIR=" replaces that variable but leaves one
    // called "TMP" alone.
    const std::string_view name = text.substr(0, text.find('=') + 1);
    bool changed = false;
    for (const std::string& change : changes) changed = changed || change.starts_with(name);
    if (!changed) result.emplace_back(text);
  }
  result.insert(result.end(), changes.begin(), changes.end());
  return result;
}

}  // namespace

TServerProcess::TServerProcess(const std::vector<std::string>& options, const std::string& program)
    : FFolder(NewTemporaryFolder("zt_server_")) {
  std::vector<std::string> args{program.empty() ? ServerProgram() : program, "--port", "0"};
  args.insert(args.end(), options.begin(), options.end());
  // The server program makes its settings folder in the temporary folder and removes it at its end, which a killed
  // server never reaches: its temporary folder is this server's own, removed with it.
  std::vector<std::string> changes;
  if (!FFolder.empty()) changes.push_back("TMPDIR=" + FFolder);
  Start(std::move(args), ChangedEnvironment(changes), STDOUT_FILENO, -1);
}

std::unique_ptr<TServerProcess> TServerProcess::Headless(const std::string& program, const std::string& settings,
                                                         int processor) {
  const std::string made = NewTemporaryFolder("zt_z6_");
  // Made before the check, so a missing folder yields a server with port 0 rather than a null
  // pointer.
  std::unique_ptr<TServerProcess> server(new TServerProcess(made));
  if (made.empty()) return server;
  const std::filesystem::path folder(made);
  std::error_code ignored;
  std::filesystem::create_directories(folder / "run", ignored);
  std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all, ignored);
  std::filesystem::create_directories(folder / "config/zentrovarium", ignored);
  {
    // The block closes the stream, so the settings are written out before the server starts.
    std::ofstream out(folder / "config/zentrovarium/CurrentUser.settings", std::ios::binary);
    out << "format 1\nkey [\"Software\",\"Zentrovarium\",\"" << ProgramInformation().Version().Major()
        << ".0\",\"Server\"]\ninteger \"Port\" " << FreePort() << "\n" << settings;
  }
  server->Start({program, "/server", "--headless"},
                ChangedEnvironment({"XDG_CONFIG_HOME=" + (folder / "config").string(),
                                    "XDG_DATA_HOME=" + (folder / "data").string(),
                                    "XDG_STATE_HOME=" + (folder / "state").string(),
                                    "XDG_CACHE_HOME=" + (folder / "cache").string(),
                                    "XDG_RUNTIME_DIR=" + (folder / "run").string()}),
                STDERR_FILENO, processor);
  return server;
}

void TServerProcess::Start(std::vector<std::string> arguments, std::vector<std::string> environment, int output,
                           int processor) {
  std::vector<char*> argv;
  // The pointers lead into the by-value parameters, which live until the spawn is done. Both
  // arrays must end with a null pointer.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  int pipeFds[2];
  // Close-on-exec keeps both pipe ends out of spawned programs; the dup2 copy lacks the flag and
  // stays open in the child. Together with closing the write end here after the spawn, this lets
  // the reader see the end of the file when the server exits.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], output);
  // The child takes the processors of the thread that starts it.
  cpu_set_t saved;
  // The thread's own processors are changed only if they could be saved, and are restored right
  // after the spawn.
  const bool keep = processor >= 0 && ::sched_getaffinity(0, sizeof saved, &saved) == 0;
  if (keep) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    ::sched_setaffinity(0, sizeof one, &one);
  }
  const bool spawned = ::posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
  if (keep) ::sched_setaffinity(0, sizeof saved, &saved);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (!spawned) {
    // A failed spawn leaves the pid unspecified; -1 keeps Kill and the destructor from signalling
    // some other process.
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
        // This thread sets the port, from a line the reader stored. The conversion stops at the
        // first non-digit, so "Listening on port 5000." gives 5000.
        if (at != std::string::npos) FPort = static_cast<std::uint16_t>(std::stoi(line.substr(at + kListening.size())));
      }
      if (FPort != 0) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TServerProcess::~TServerProcess() {
  // To kill, a pid of -1 would mean every process that may be signalled, hence the test. Waiting
  // reaps the child and ensures it has stopped using its folder.
  if (FPid > 0) {
    ::kill(FPid, SIGTERM);
    ::waitpid(FPid, nullptr, 0);
  }
  // The reader uses the log and the mutex, so it must finish before the members go. It ends once
  // the server's end of the pipe is closed.
  if (FReader.joinable()) FReader.join();
  if (!FFolder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
  }
}

void TServerProcess::Kill() {
  if (FPid <= 0) return;
  ::kill(FPid, SIGKILL);
  ::waitpid(FPid, nullptr, 0);
  // The reaped pid may be given to another process, so the destructor must not signal it again.
  FPid = -1;
}

std::vector<std::string> TServerProcess::LogLines() {
  const std::lock_guard guard(FSection);
  return FLog;
}

void TServerProcess::ReadLog(int fd) {
  // Holds an unfinished line between reads: "Listening on po" followed by "rt 5000\n" becomes one
  // log line. Text without a final newline never reaches the log.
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
