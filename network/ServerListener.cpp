/*
 * Opens the server's port, accepts clients and gives each a thread that runs its connection until
 * it ends. Start and UpdateScope open the port through Listen, which also starts the accept
 * thread; AcceptLoop then creates the client threads, and each goes through Serve to register with
 * the manager, execute and be removed. FActive counts the clients across these threads, and
 * FClientsSection guards the list of their threads. Stop must end accepting before it collects the
 * clients, or new ones could still join the list.
 */
#include "network/ServerListener.h"

#include <arpa/inet.h>
#include <cstdio>

#include "foundation/NetworkAddress.h"
#include "foundation/ScopeExit.h"
#include "foundation/settings/ServerConfiguration.h"

namespace zt {
namespace {

// How often the accept loop looks whether it is to stop.
constexpr int kAcceptPoll = 200;
constexpr int kSocketErrorAddressInUse = 10048;

}  // namespace

class TServerListener::TClientThread : public TGeneralThread {
 public:
  TClientThread(TServerListener& listener, std::unique_ptr<platform::TSocketConnection> socket)
      : TGeneralThread(false), FListener(listener), FSocket(std::move(socket)) {}

 protected:
  void Execute() override {
    // Gives the place in FActive back however Serve ends, by return or by exception. The accept
    // loop took it before creating this thread, so clients whose threads have not run yet count
    // towards the limit too.
    struct TCount {
      explicit TCount(std::atomic<int>& count) : Count(count) {}
      ~TCount() { --Count; }
      std::atomic<int>& Count;
    } count(FListener.FActive);
    FListener.Serve(std::move(FSocket));
  }

 private:
  TServerListener& FListener;
  std::unique_ptr<platform::TSocketConnection> FSocket;
};

class TServerListener::TAcceptThread : public TGeneralThread {
 public:
  explicit TAcceptThread(TServerListener& listener) : TGeneralThread(false), FListener(listener) {}
  void Terminate() override {
    // Each accept thread has its own flag, so UpdateScope can replace the thread without setting
    // FContext.Stopping, which would end newly arriving clients.
    FStopping.store(true);
    TGeneralThread::Terminate();
  }

 protected:
  void Execute() override { FListener.AcceptLoop(FStopping); }

 private:
  TServerListener& FListener;
  std::atomic<bool> FStopping{false};
};

std::string ServerPeerCaption(const platform::TSocketConnection& socket) {
  const std::uint32_t address = socket.PeerAddress();
  const std::string text = TNetworkAddress(address).Text();
  return socket.PeerHostName() + " (" + text + ":" + std::to_string(socket.PeerPort()) + ")";
}

TServerListener::TServerListener(TServerManager& manager, TServerConfiguration& configuration)
    : FManager(manager), FContext(configuration) {}

TServerListener::~TServerListener() { Stop(); }

void TServerListener::Start() {
  std::int32_t port = 0;
  {
    const TLockGuard<TServerConfiguration> lock(FContext.Configuration);
    port = FContext.Configuration.Port();
  }
  // Checked before the narrowing cast below: 65536 would turn into 0, which asks for any free
  // port, and -1 into 65535.
  if (port < 0 || port > 65535) throw ENetworkError("Port " + std::to_string(port) + " is not a valid port.");
  try {
    Listen(static_cast<std::uint16_t>(port), !ServerServesOtherComputers(FContext.Configuration));
  } catch (const platform::ESocketError& e) {
    if (e.Code() == kSocketErrorAddressInUse)
      throw ENetworkError("Port " + std::to_string(port) + " is in use: another program, or another server, listens on it.");
    throw;
  }
  FContext.Stopping.store(false);
  FStarted = true;
  FManager.Log("Server started");
  LogScope();
}

void TServerListener::UpdateScope() {
  if (!FStarted) return;
  const bool loopbackOnly = !ServerServesOtherComputers(FContext.Configuration);
  // A missing listener means that both attempts of an earlier call failed; the port is then tried
  // again even if the scope has not changed.
  if (FListener && loopbackOnly == FLoopbackOnly) return;
  StopAccepting();
  // The old scope comes back when the new one cannot be had.
  for (const bool scope : {loopbackOnly, FLoopbackOnly}) {
    try {
      // Uses the port number actually opened, so a server started with port 0 keeps its number
      // when the scope changes.
      Listen(FPort, scope);
      LogScope();
      return;
    } catch (const platform::ESocketException& e) {
      FManager.Log("Cannot listen on port " + std::to_string(FPort) + ": " + e.what());
    }
  }
}

void TServerListener::Listen(std::uint16_t port, bool loopbackOnly) {
  // INADDR_ANY is zero and reads the same in either byte order, so only the loopback address needs
  // htonl. If opening fails, FLoopbackOnly and FPort keep their old values.
  FListener = std::make_unique<platform::TSocketListener>(loopbackOnly ? htonl(INADDR_LOOPBACK) : INADDR_ANY, port);
  FLoopbackOnly = loopbackOnly;
  FPort = FListener->Port();
  FAcceptThread = CreateThread<TAcceptThread>(*this);
}

void TServerListener::StopAccepting() {
  // The thread goes before the listener because AcceptLoop uses FListener without a lock.
  FAcceptThread.reset();
  FListener.reset();
}

void TServerListener::LogScope() {
  FManager.Log("Listening on port " + std::to_string(FPort));
  if (FLoopbackOnly)
    FManager.Log("Serving this computer only, until a password is required or the address filter admits others");
}

void TServerListener::Stop() {
  if (!FStarted) return;
  FStarted = false;
  // Set before ShutdownAll so that no client slips through: one added before that call is shut
  // down by it, and one added later finds the flag set in Serve and shuts itself down.
  FContext.Stopping.store(true);
  StopAccepting();
  FManager.ShutdownAll();
  std::vector<TThreadPtr<TClientThread>> clients;
  {
    const std::lock_guard lock(FClientsSection);
    clients.swap(FClients);
  }
  clients.clear();
  FManager.Log("Server stopped");
}

void TServerListener::AcceptLoop(const std::atomic<bool>& stopping) {
  while (!stopping.load()) {
    std::unique_ptr<platform::TSocketConnection> socket;
    try {
      socket = FListener->Accept(kAcceptPoll);
    } catch (const platform::ESocketException& e) {
      // Out of descriptors, say: the clients that go make room again.
      FManager.Log(std::string("Cannot accept a connection: ") + e.what());
      // Without the pause, a failure that persists would make the loop spin and flood the log.
      std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptPoll));
      continue;
    }
    // Runs after a wait without a client as well, so finished threads are freed even when no one
    // else connects.
    CollectFinished();
    if (!socket) continue;
    // Only this loop raises the count, so it cannot pass the limit between this test and the
    // increment; clients can only lower it meanwhile.
    if (FActive.load() >= kMaxConnections) continue;  // closed at once
    socket->SetWriteTimeout(kWriteTimeout);
    ++FActive;
    const std::lock_guard lock(FClientsSection);
    FClients.push_back(CreateThread<TClientThread>(*this, std::move(socket)));
  }
}

void TServerListener::CollectFinished() {
  const std::lock_guard lock(FClientsSection);
  std::erase_if(FClients, [](const TThreadPtr<TClientThread>& thread) { return thread->Finished(); });
}

void TServerListener::Serve(std::unique_ptr<platform::TSocketConnection> socket) {
  // The name lookup may take its time: here it holds up no one but this client.
  std::string caption = ServerPeerCaption(*socket);
  TServerConnection& connection = FManager.Add(std::move(socket), std::move(caption), FContext);
  const platform::TSocketConnection& key = connection.Socket();
  // A client that came while the server stopped is ended at once.
  if (FContext.Stopping.load()) connection.Shutdown();
  // Takes the connection out of the manager even when Execute throws.
  TScopeExit remove([&] { FManager.Remove(key); });
  if (TServerConnection* found = FManager.Find(key)) found->Execute();
}

}  // namespace zt
