#pragma once
// TServerHost: the calculation server as a whole, whatever shows it: the log file of the "Server" settings, the
// connection manager and the listener. A window or the headless run starts it, hears of every log line and of
// every change of the connection list, and stops it.
//
// The log file: its folder is created (0700) when missing; a file that cannot be opened for appending is said once
// ("Cannot write the log file %s: %s.") and the server goes on without it. A port that cannot be opened is no
// exception: Start logs "Cannot listen on port %d: %s." and returns false; the manager and its log stay usable.
//
// Threads: Start, Stop and the destructor belong to one thread. OnLog and OnChange are called on any thread
// (connection and calculation threads among them), also while Stop runs; set them before Start.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "network/ServerConnection.h"

namespace zt {

class TLogFile;
class TServerConfiguration;
class TServerListener;

class TServerHost {
 public:
  explicit TServerHost(TServerConfiguration& configuration);
  // Stops the server.
  ~TServerHost();
  TServerHost(const TServerHost&) = delete;
  TServerHost& operator=(const TServerHost&) = delete;

  // Opens the log file, then the port. False when the port could not be opened (ListenError says why).
  bool Start();
  // Disconnects every client, waits for their threads and logs "Server stopped" (when it listened).
  void Stop();
  // Listens on this computer only or on every interface, as the settings now ask (after they changed); the port
  // stays, and so do the clients.
  void UpdateScope();
  // Logs through the manager ("%s: %s." with the date and time), to the file and OnLog.
  void Log(const std::string& msg);

  TServerManager& Manager() { return FManager; }
  bool Listening() const;
  std::uint16_t Port() const;
  // The listener takes loopback connections only (the safe default settings).
  bool LoopbackOnly() const;
  // "Cannot listen on port %d: %s." after a failed Start, else empty.
  const std::string& ListenError() const { return FListenError; }

  // Every line of the log, as written to the file.
  std::function<void(const std::string& line)> OnLog;
  // The connection list or a connection's state changed.
  std::function<void()> OnChange;

 private:
  void OpenLogFile();
  void WriteLine(const std::string& line);

  TServerConfiguration& FConfiguration;
  TServerManager FManager;
  std::unique_ptr<TLogFile> FLogFile;
  std::unique_ptr<TServerListener> FListener;
  std::string FListenError;
  bool FStopped = false;
};

// This computer's name (gethostname).
std::string LocalHostName();
// The first IPv4 address of an interface that is up and no loopback; "127.0.0.1" when there is none.
std::string LocalIPAddress();

}  // namespace zt
