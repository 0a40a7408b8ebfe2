/*
 * Runs helper programs for tests, talks to them over pipes and swaps in temporary server settings.
 * Waiting goes through one loop that keeps handling Qt events, so a server window in the test's
 * own process can answer the very client a test waits for. Output is read without blocking into
 * two buffers, from which whole lines are cut. The settings object changes the shared
 * configuration and restores it when destroyed, so it must outlive whatever uses those settings.
 */
#include "netui/tests/ServerSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "controls/settings/UIConfigManager.h"
#include "foundation/AnsiCodePage.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/ProgramVersion.h"
#include "foundation/settings/ServerConfiguration.h"

extern char** environ;

namespace zt::test {
namespace {

using Clock = std::chrono::steady_clock;

// Stops at 0, the end of the stream, and at -1, which a non-blocking pipe gives when it is empty.
// On a blocking descriptor it would hang.
void AppendAvailable(int fd, std::string& text) {
  if (fd < 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count <= 0) return;
    text.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace

// The condition is tested before the clock, so one that already holds succeeds even with a zero
// timeout. The short sleep keeps an idle wait from using a whole core.
bool RunEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TProcess::TProcess(std::vector<std::string> arguments, const std::map<std::string, std::string>& environment) {
  int input[2], output[2], error[2];
  // Close-on-exec keeps the parent's pipe ends out of the child; with a copy of its own input's
  // write end the child would never see that input end. The copies on 0, 1 and 2 stay open.
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(error, O_CLOEXEC) != 0)
    throw std::runtime_error("no pipes");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, error[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A session of its own: signals of the terminal or the test's process group do not reach it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  // The inherited environment with the caller's changes on top; an empty value removes a variable.
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Split at the first sign only: "A=b=c" gives the name A and the value "b=c".
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : environment) {
    if (value.empty())
      variables.erase(name);
    else
      variables[name] = value;
  }
  std::vector<std::string> texts;
  for (const auto& [name, value] : variables) texts.push_back(name + "=" + value);
  // These arrays point into the strings, so texts is filled completely first; growing it later
  // could move them.
  std::vector<char*> envp, argv;
  for (std::string& text : texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Does not search PATH, so the first argument has to be a path.
  const int result = ::posix_spawn(&FPid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(input[0]);
  ::close(output[1]);
  ::close(error[1]);
  FInput = input[1];
  FOutput = output[0];
  FError = error[0];
  ::fcntl(FOutput, F_SETFL, O_NONBLOCK);
  ::fcntl(FError, F_SETFL, O_NONBLOCK);
  // After a failed start Signal does nothing and Wait returns -1.
  if (result != 0) FPid = -1;
}

// Once an exit code is stored the process has been reaped and its number may belong to another, so
// it is not killed then.
TProcess::~TProcess() {
  if (FPid > 0 && !FExitCode) {
    ::kill(FPid, SIGKILL);
    int status = 0;
    ::waitpid(FPid, &status, 0);
  }
  for (const int fd : {FInput, FOutput, FError})
    if (fd >= 0) ::close(fd);
}

void TProcess::WriteLine(const std::string& line) {
  const std::string text = line + "\n";
  if (FInput >= 0) [[maybe_unused]] const ssize_t written = ::write(FInput, text.data(), text.size());
}

void TProcess::CloseInput() {
  if (FInput >= 0) ::close(FInput);
  // Makes later writes do nothing and keeps the destructor from closing the descriptor twice.
  FInput = -1;
}

void TProcess::Drain() {
  AppendAvailable(FOutput, FOutputText);
  AppendAvailable(FError, FErrorText);
}

// A line without its end stays in the buffer for the next call.
std::optional<std::string> TProcess::ReadLine(std::chrono::milliseconds timeout) {
  std::optional<std::string> line;
  RunEventsUntil(
      [&] {
        Drain();
        const std::size_t end = FOutputText.find('\n');
        if (end == std::string::npos) return false;
        line = FOutputText.substr(0, end);
        FOutputText.erase(0, end + 1);
        return true;
      },
      timeout);
  return line;
}

const std::string& TProcess::ErrorText() {
  Drain();
  return FErrorText;
}

void TProcess::Signal(int signal) {
  if (FPid > 0 && !FExitCode) ::kill(FPid, signal);
}

// Gives -1 for a process that never started or was ended by a signal, and nothing on timeout.
// Draining meanwhile keeps the child from blocking on a full pipe.
std::optional<int> TProcess::Wait(std::chrono::milliseconds timeout) {
  if (FPid <= 0) return -1;
  RunEventsUntil(
      [&] {
        Drain();
        if (FExitCode) return true;
        int status = 0;
        if (::waitpid(FPid, &status, WNOHANG) != FPid) return false;
        FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
      },
      timeout);
  Drain();
  return FExitCode;
}

TServerClient::TServerClient(int port)
    : TProcess({"/usr/bin/python3", ZT_TEST_DATA "/server_window_client.py", std::to_string(port),
                std::to_string(ProgramInformation().Version().Major()), ZT_TEST_DATA "/long-job.zpr"}) {
  if (const std::optional<std::string> line = ReadLine(); line && line->rfind("connected ", 0) == 0)
    FLocalPort = std::stoi(line->substr(10));
}

TServerSettings::TServerSettings() {
  // The settings of a server run (only "Server" is stored), unless the test program made others.
  if (ConfigManager() == nullptr)
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({"/server"})));
  // mkdtemp replaces the X characters in place, so the string must be writable.
  std::string pattern = (std::filesystem::temp_directory_path() / "zt_netui_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  FFolder = pattern;
  FLogFile = FFolder + "/logs/Server.log";
  TServerConfiguration& server = ConfigManager()->Server();
  FPort = server.Port();
  FLogEnabled = server.LogEnabled();
  FLogFileName = server.LogFileName();
  // Port 0 leaves the choice of a free port to the system.
  server.SetPort(0);
  server.SetLogEnabled(true);
  server.SetLogFileName(FLogFile);
}

TServerSettings::~TServerSettings() {
  TServerConfiguration& server = ConfigManager()->Server();
  server.SetPort(FPort);
  server.SetLogEnabled(FLogEnabled);
  server.SetLogFileName(FLogFileName);
  std::error_code ignored;
  // A test may have taken away write permission, which would stop the removal. The error code
  // keeps the destructor from throwing.
  std::filesystem::permissions(FFolder, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(FFolder, ignored);
}

void TServerSettings::SetPort(int port) { ConfigManager()->Server().SetPort(port); }

// Only lines ended by CR LF count: "a\r\nb" gives just "a". A missing file gives no lines.
std::vector<std::string> ReadLogLines(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string text = AnsiToUtf8(bytes.str());
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

}  // namespace zt::test
