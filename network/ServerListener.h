#pragma once
// TServerListener: the calculation server's TCP side without a window. It opens the port of the "Server"
// settings, accepts clients and runs each on a thread of its own through the connection manager, and ends them
// all when it stops.
//
// Who may come: with the shipped settings (no password, no filter) the server listens on the loopback address
// only, so a fresh installation serves nobody but its own computer. It listens on every interface when a
// password (not empty) is required or an enabled filter admits addresses outside the loopback range; the
// connections check the same rule again at every login, since the settings may change meanwhile.
//
// Threads: Start and Stop belong to one thread; the accept loop and the clients run on threads of their own.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/threads/CommonThread.h"
#include "network/ServerConnection.h"
#include "platform/Socket.h"

namespace zt {

class TServerListener {
 public:
  // Connections served at once; one more is closed as soon as it is accepted.
  static constexpr int kMaxConnections = 128;
  // The longest a send to a client may block (a client that does not read).
  static constexpr int kWriteTimeout = 60000;

  TServerListener(TServerManager& manager, TServerConfiguration& configuration);
  ~TServerListener();
  TServerListener(const TServerListener&) = delete;
  TServerListener& operator=(const TServerListener&) = delete;

  // Opens the settings' port (0: any free one) and starts accepting; logs "Server started" and "Listening on
  // port %d". ENetworkError names a port that is in use.
  void Start();
  // Stops accepting, disconnects every client and waits for their threads.
  void Stop();
  // When the settings now ask for the other listening address (this computer only, or every interface), opens
  // the port again on that one and logs "Listening on port %d" with the scope; connected clients stay. A failure
  // is logged and the old scope kept.
  void UpdateScope();

  std::uint16_t Port() const { return FPort; }
  bool LoopbackOnly() const { return FLoopbackOnly; }
  TServerContext& Context() { return FContext; }

 private:
  class TClientThread;
  class TAcceptThread;

  // Listens on Port (this computer only, or every interface) and starts accepting.
  void Listen(std::uint16_t port, bool loopbackOnly);
  void StopAccepting();
  void LogScope();
  void AcceptLoop(const std::atomic<bool>& stopping);
  void Serve(std::unique_ptr<platform::TSocketConnection> socket);
  // Frees the threads of clients that have gone.
  void CollectFinished();

  TServerManager& FManager;
  TServerContext FContext;
  std::unique_ptr<platform::TSocketListener> FListener;
  TThreadPtr<TAcceptThread> FAcceptThread;
  std::mutex FClientsSection;
  std::vector<TThreadPtr<TClientThread>> FClients;
  std::atomic<int> FActive{0};
  std::uint16_t FPort = 0;
  bool FLoopbackOnly = true;
  bool FStarted = false;
};

// "host (address:port)" for the peer of Socket; the numeric address stands for the host when it has no name.
std::string ServerPeerCaption(const platform::TSocketConnection& socket);

}  // namespace zt
