#pragma once
// Calculation servers for the client's tests and the network benchmark: the test server program
// (zt_network_server) run as a process of its own on loopback, its log lines collected.

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zt::test {

class TServerProcess {
 public:
  // Starts the server on a free port with the given extra options and waits until it listens. Without Program
  // the server program beside this program's executable (as the tests are built).
  explicit TServerProcess(const std::vector<std::string>& options = {}, const std::string& program = {});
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
  void ReadLog(int fd);

  pid_t FPid = -1;
  std::uint16_t FPort = 0;
  std::thread FReader;
  std::mutex FSection;
  std::vector<std::string> FLog;
};

}  // namespace zt::test
