#pragma once
// Calculation servers for the client's tests and the network benchmark, run as processes of their own on
// loopback with their log lines collected: the test server program (zt_network_server), or Zt6 itself as headless
// server.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zt::test {

class TServerProcess {
 public:
  // Starts the test server program on a free port with the given extra options and waits until it listens.
  // Without Program the server program beside this program's executable (as the tests are built).
  explicit TServerProcess(const std::vector<std::string>& options = {}, const std::string& program = {});
  // Starts Program (Zt6) as "/server --headless" for a user of its own (settings, runtime folder for its
  // single-instance lock, data, all in a temporary folder) on a free port, and waits until it listens.
  // Settings: lines of the settings file after the "Server" section's port (further keys of that section, or
  // further sections). Processor: the one processor it keeps to; -1 for any.
  static std::unique_ptr<TServerProcess> Headless(const std::string& program, const std::string& settings = {},
                                                  int processor = -1);
  // Ends the server (SIGTERM) unless it was killed.
  ~TServerProcess();
  TServerProcess(const TServerProcess&) = delete;
  TServerProcess& operator=(const TServerProcess&) = delete;

  // 0 when the server did not come up.
  std::uint16_t Port() const { return FPort; }
  pid_t Pid() const { return FPid; }
  // Ends the server at once, as a crash would.
  void Kill();
  std::vector<std::string> LogLines();

 private:
  // A server not yet started whose user lives in Folder.
  explicit TServerProcess(std::string folder) : FFolder(std::move(folder)) {}
  // Runs Arguments with Environment ("NAME=value"), its log lines read from Output (the child's standard output
  // or error), kept to Processor unless it is -1; waits until the log says on which port it listens.
  void Start(std::vector<std::string> arguments, std::vector<std::string> environment, int output, int processor);
  void ReadLog(int fd);

  pid_t FPid = -1;
  std::uint16_t FPort = 0;
  std::string FFolder;  // the server's temporary folder (the headless server's user), removed at the end
  std::thread FReader;
  std::mutex FSection;
  std::vector<std::string> FLog;
};

}  // namespace zt::test
