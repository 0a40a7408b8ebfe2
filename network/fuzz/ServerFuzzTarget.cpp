#include "network/fuzz/ServerFuzzTarget.h"

#include <sys/socket.h>

#include <thread>

#include "foundation/settings/ServerConfiguration.h"
#include "network/ServerConnection.h"

namespace zt {

int FuzzServerConnection(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  TServerConfiguration configuration;
  configuration.SetPasswordRequired((data[0] & 1) != 0);
  configuration.SetPassword("fuzz");
  TServerContext context(configuration);
  context.SilenceTimeout = 1000;
  context.Throttle.SetDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0));

  auto [client, server] = platform::TSocketConnection::CreatePair();
  // The whole stream fits the socket buffer of a local pair (inputs are at most 64 KB).
  const int bufferSize = 1 << 20;
  ::setsockopt(client->Handle(), SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
  client->Write(data + 1, size - 1);
  ::shutdown(client->Handle(), SHUT_WR);
  // The replies are read and dropped, so that no send of the server's waits for room.
  std::thread drain([&client = *client] {
    std::uint8_t buffer[65536];
    while (::recv(client.Handle(), buffer, sizeof buffer, 0) > 0) {
    }
  });
  {
    TServerConnection connection(std::move(server), "fuzz", context);
    connection.Execute();
    // The strips still running end with the connection.
    connection.Shutdown();
  }
  drain.join();
  return 0;
}

}  // namespace zt
