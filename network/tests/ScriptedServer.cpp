/*
 * Runs a test's script against real loopback connections on a thread of its own. Run accepts one
 * client at a time and hands it to the script, which reads through Next, directly or by way of
 * Login and ServeIdle. Both waits are short and repeated, so that the thread soon notices
 * FStopping.
 */
#include "network/tests/ScriptedServer.h"

#include <arpa/inet.h>

namespace zt::test {

TScriptedServer::TScriptedServer(TScript script)
    : FScript(std::move(script)), FListener(std::make_unique<platform::TSocketListener>(htonl(INADDR_LOOPBACK), 0)) {
  FPort = FListener->Port();
  // Started last: Run uses the script and the listener at once.
  FThread = std::thread([this] { Run(); });
}

TScriptedServer::~TScriptedServer() {
  FStopping = true;
  // Returns only when the script does, so a script that loops without Next has to check Stopping
  // itself.
  FThread.join();
}

std::vector<std::string> TScriptedServer::Tags() {
  const std::lock_guard lock(FSection);
  return FTags;
}

void TScriptedServer::Run() {
  while (!FStopping) {
    std::unique_ptr<platform::TSocketConnection> socket = FListener->Accept(20);
    if (!socket) continue;
    ++FAccepted;
    TNetworkConnection connection(*socket);
    try {
      FScript(connection, *this);
    } catch (const platform::ESocketException&) {
      // The client went; the next one may come.
    }
  }
}

TNetworkMessage TScriptedServer::Next(TNetworkConnection& connection) {
  while (!FStopping) {
    if (!connection.Connection().WaitReadable(20)) continue;
    TNetworkMessage message = connection.ReceiveMessage(TNetworkConnection::kNoWait);
    // Taken after the receive, so Tags never waits for the client.
    const std::lock_guard lock(FSection);
    FTags.emplace_back(message.Tag());
    return message;
  }
  return {};
}

bool TScriptedServer::Login(TNetworkConnection& connection, std::int32_t result) {
  if (!Next(connection).Is(TNetworkMessageKind::nmConnect)) return false;
  if (result == 0)
    connection.SendOK();
  else
    connection.SendError(result);
  return result == 0;
}

void TScriptedServer::ServeIdle(TNetworkConnection& connection) {
  for (;;) {
    const TNetworkMessage message = Next(connection);
    if (message.Size() == 0) return;
    connection.SendOK();
  }
}

}  // namespace zt::test
