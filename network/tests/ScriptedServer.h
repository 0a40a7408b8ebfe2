#pragma once
// A calculation server of the tests' own making, for the client's side: it accepts one connection at a time on
// a loopback port and runs a script over it, recording the tag of every message the script reads. The scripts
// below cover logins that succeed or fail and servers that go quiet or go away.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "network/NetworkConnection.h"
#include "platform/Socket.h"

namespace zt::test {

class TScriptedServer {
 public:
  using TScript = std::function<void(TNetworkConnection& connection, TScriptedServer& server)>;

  explicit TScriptedServer(TScript script);
  ~TScriptedServer();
  TScriptedServer(const TScriptedServer&) = delete;
  TScriptedServer& operator=(const TScriptedServer&) = delete;

  std::uint16_t Port() const { return FPort; }
  int Accepted() const { return FAccepted.load(); }
  std::vector<std::string> Tags();
  bool Stopping() const { return FStopping.load(); }

  // For scripts: the next message, recorded; nothing (an empty message) when the server stops or the client has
  // gone.
  TNetworkMessage Next(TNetworkConnection& connection);
  // Answers "CONN" with Result (0: "GOOD", else "FAIL" with that code).
  bool Login(TNetworkConnection& connection, std::int32_t result = 0);
  // Answers "KEEP" with "GOOD" until the client goes or the server stops.
  void ServeIdle(TNetworkConnection& connection);

 private:
  void Run();

  TScript FScript;
  std::unique_ptr<platform::TSocketListener> FListener;
  std::uint16_t FPort = 0;
  std::atomic<int> FAccepted{0};
  std::atomic<bool> FStopping{false};
  std::mutex FSection;
  std::vector<std::string> FTags;
  std::thread FThread;
};

}  // namespace zt::test
