#pragma once
// TCalculateNetworkThread: the client's side of one calculation server. The thread keeps a connection to its
// server, logs in (answering the password challenge), and while logged in lends itself to the engine's network
// manager as one more remote worker: it takes strips from the documents that calculate with network and sends
// them to the server as network jobs, at most two at a time (one calculating, one queued behind it), processing
// the oldest. When nothing is to do it waits for the engine's wake-up and keeps the connection alive; a lost or
// refused connection is tried again after the retry interval, and the strips of its jobs go back to the engine.
//
// Ownership: the thread frees itself once it has stopped. Its owner (a client connection) holds a borrowed
// pointer that it gives up in ThreadReleased, which Stop calls before it returns: after Stop the owner never
// touches the thread again and no status reaches the owner any more. The engine reaches the thread only through
// a small reference-counted object of the thread's (its wake-up), never the thread itself, so a registration
// that outlives the thread is harmless.
//
// Threads: Stop and the getters are called from the user-interface thread or the engine's threads; everything
// else runs on the network thread. StatusChanged reaches the owner on the network thread with the thread's lock
// held: the owner only forwards or posts it. The password is only ever used for the digest and never logged.

#include <cstdint>
#include <string>

#include "foundation/Interface.h"
#include "foundation/TextConversion.h"
#include "network/CalculateNetworkJob.h"

namespace zt {

enum class TNetworkConnectionStatus : std::uint8_t { nsDisconnected, nsConnecting, nsConnected, nsCalculating };

// The waits of a client thread, in milliseconds. Tests shorten them.
struct TNetworkClientTimings {
  // The longest a connect to the server may take.
  int ConnectTimeout = 10000;
  // How long every attempt shows nsConnecting before it connects.
  int ConnectingDelay = 300;
  // The pause before the next attempt after a failed one, and how often an idle thread checks its connection.
  int RetryInterval = 10000;
  // Without traffic for longer than this an idle thread sends "KEEP" (the server gives up after 300 s).
  int KeepAliveInterval = 60000;
  // The pause before the thread asks the engine for strips, so that a starting calculation has laid them out.
  int FillDelay = 50;
  // How the jobs poll the server.
  TNetworkJobPolling Polling;
};

// Implemented by whoever runs a thread (the client connection).
class ICalculateNetworkThreadOwner : public virtual IInterface {
 public:
  // The thread drops its owner; the owner drops its pointer to the thread.
  virtual void ThreadReleased() = 0;
  // Status or error text changed; called on the network thread.
  virtual void StatusChanged() = 0;

 protected:
  ~ICalculateNetworkThreadOwner() = default;
};

class ICalculateNetworkThread : public virtual IInterface {
 public:
  virtual std::string GetErrorMessage() = 0;
  virtual double GetPixelsPerSec() = 0;
  // The time of the last successful login.
  virtual TDateTime GetStartTime() = 0;
  virtual TNetworkConnectionStatus GetStatus() = 0;
  // Unregisters from the engine, detaches the owner (calling its ThreadReleased), cancels the jobs and lets the
  // thread end; it frees itself after its current step. Never waits for the server.
  virtual void Stop() = 0;

 protected:
  ~ICalculateNetworkThread() = default;
};

// Creates and starts the thread of the server at Host and Port. A port outside 0 .. 65535 fails every attempt
// with "Cannot assign requested address." instead of reaching another port.
ICalculateNetworkThread* CreateCalculateNetworkThread(ICalculateNetworkThreadOwner& owner, const std::string& host,
                                                      std::int32_t port, const std::string& password,
                                                      const TNetworkClientTimings& timings = {});

// The text a failure of the connection gives users: "Connection lost." when the connection ended (the server
// closed it or a message did not come in time), else the exception's own message.
std::string NetworkExceptionText(const std::exception& exception);

}  // namespace zt
