#pragma once
// What the server window's and the server modes' tests share: programs run as processes with pipes (the Python
// client of the server, Zt6 itself), waiting while the event loop runs, the "Server" settings pointed at a
// temporary log file and any free port, and the log file read back.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zt::test {

using namespace std::chrono_literals;

// Runs the event loop until Done answers true; false after Timeout.
bool RunEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s);

// A program with its standard input, output and error on pipes. Environment: variables to set ("" removes one).
class TProcess {
 public:
  TProcess(std::vector<std::string> arguments, const std::map<std::string, std::string>& environment = {});
  // Kills the program when it still runs.
  ~TProcess();
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;

  pid_t Pid() const { return FPid; }
  void WriteLine(const std::string& line);
  // Closes the program's standard input.
  void CloseInput();
  // The next line of its output (the event loop runs meanwhile); empty when none came in Timeout.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = 30s);
  // Everything it wrote to standard error so far.
  const std::string& ErrorText();
  void Signal(int signal);
  // Its exit code once it ended (-1 when a signal ended it); empty when it still runs after Timeout.
  std::optional<int> Wait(std::chrono::milliseconds timeout = 10s);

 private:
  void Drain();

  pid_t FPid = -1;
  int FInput = -1;
  int FOutput = -1;
  int FError = -1;
  std::string FOutputText;
  std::string FErrorText;
  std::optional<int> FExitCode;
};

// The Python client of the server window's tests (server_window_client.py), connected to Port and logged in once
// it is made (unless LocalPort is 0).
class TServerClient : public TProcess {
 public:
  explicit TServerClient(int port);
  // The client's own port; 0 when it did not connect.
  int LocalPort() const { return FLocalPort; }

 private:
  int FLocalPort = 0;
};

// The process's "Server" settings for one test: any free port, logging to File in a temporary folder; the
// previous values come back at the end.
class TServerSettings {
 public:
  TServerSettings();
  ~TServerSettings();
  TServerSettings(const TServerSettings&) = delete;
  TServerSettings& operator=(const TServerSettings&) = delete;

  const std::string& Folder() const { return FFolder; }
  const std::string& LogFile() const { return FLogFile; }
  void SetPort(int port);

 private:
  std::string FFolder;
  std::string FLogFile;
  int FPort;
  bool FLogEnabled;
  std::string FLogFileName;
};

// The lines of a log file (Windows-1252, CR LF), as UTF-8.
std::vector<std::string> ReadLogLines(const std::string& fileName);

}  // namespace zt::test
