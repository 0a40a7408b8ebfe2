#include "network/fuzz/ReceiveFuzzTarget.h"

#include <sys/socket.h>

#include "network/NetworkConnection.h"

namespace zt {
namespace {

constexpr std::int32_t kBeforeLoginSize = 24;

// Reads one message with the reader the two bits choose.
void ReadOne(TNetworkConnection& connection, unsigned reader) {
  double pixelsPerSec = 0;
  bool finished = false;
  std::vector<std::uint8_t> data;
  switch (reader & 3) {
    case 0: connection.ReceiveMessage(TNetworkConnection::kNoWait); break;
    case 1: connection.ReceiveMessage(0, kBeforeLoginSize); break;
    case 2: connection.ReceiveResult(); break;
    default: connection.ReceiveStatus(pixelsPerSec, finished, data); break;
  }
}

}  // namespace

int FuzzReceiveMessages(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  auto [peer, local] = platform::TSocketConnection::CreatePair();
  // The whole stream fits the socket buffer of a local pair (inputs are at most 64 KB).
  const int bufferSize = 1 << 20;
  ::setsockopt(peer->Handle(), SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
  peer->Write(data + 1, size - 1);
  ::shutdown(peer->Handle(), SHUT_WR);
  TNetworkConnection connection(*local);
  unsigned choice = data[0];
  try {
    for (;;) {
      ReadOne(connection, choice);
      choice = (choice >> 2) | ((choice & 3) << 6);
      while (connection.Callbacks() > 0) connection.ReceiveCallback(0);
    }
  } catch (const platform::ESocketException&) {
    // The end of the stream, or a message no peer may send.
  }
  return 0;
}

}  // namespace zt
