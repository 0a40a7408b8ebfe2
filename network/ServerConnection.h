#pragma once
// The calculation server's side of the network protocol: one TServerConnection per client, which identifies
// the client, applies the address filter and the password challenge, receives the job texts of strips, starts
// their calculation one after the other, answers status requests and calls the client back when a strip is
// done; and TServerManager, the list of live connections that the server's window shows, which funnels the log
// lines of every connection to one receiver.
//
// Threads: a connection's Execute and handlers run on its client's thread; EngineFinished and Log come from the
// calculation threads of its engines; Caption, Status, StartTime and PixelsPerSec are read from anywhere.
// Locks are taken in this order: the manager's, a connection's, then an engine's or the network connection's
// send lock. The "Server" settings, the parameter cache and the file manager's accounts have locks of their own,
// never held while one of these is taken. OnLog and OnChange are called on any of these threads.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/threads/LockedObject.h"
#include "foundation/TextConversion.h"
#include "network/NetworkConnection.h"
#include "network/NetworkDigest.h"
#include "network/NetworkServerCache.h"
#include "network/ServerCalculateEngine.h"
#include "network/ServerLayerCache.h"

namespace zt {

class TServerConfiguration;

enum class TServerConnectionStatus : std::uint8_t { ssNotConnected, ssAuthenticating, ssConnected, ssCalculating };

// "Not connected", "Authenticating", "Connected", "Calculating".
std::string ServerConnectionStatusText(TServerConnectionStatus status);

// The settings let other computers in: a password (not empty) is required, or an enabled filter admits
// addresses outside the loopback range. Otherwise the server serves this computer only.
bool ServerServesOtherComputers(TServerConfiguration& configuration);

// Text from a client (entry names, its host name, errors that quote what it sent) as a log line may show it: every
// byte below 0x20 and 0x7F written as "\x1b", so that no client can move a terminal's cursor, ring its bell or
// break the log's lines.
std::string EscapeControlCharacters(const std::string& text);

using TServerLogEvent = std::function<void(TObject* sender, const std::string& msg)>;
using TServerNotifyEvent = std::function<void(TObject* sender)>;

// Slows down password guessing: after a wrong password the next login reply to the same address waits, the
// wait doubling with every further wrong one up to a maximum that stays below the client's 60-second wait for
// that reply. A right password clears the address. Shared by all connections; locks itself.
class TLoginThrottle {
 public:
  static constexpr std::chrono::milliseconds kFirstDelay{1000};
  static constexpr std::chrono::milliseconds kMaxDelay{30000};
  // Addresses remembered at most; the oldest is forgotten first.
  static constexpr std::size_t kMaxAddresses = 4096;

  // Tests shorten the delays.
  void SetDelays(std::chrono::milliseconds firstDelay, std::chrono::milliseconds maxDelay);

  // How long the reply to a login from Address waits.
  std::chrono::milliseconds Delay(std::uint32_t address);
  void Failed(std::uint32_t address);
  void Succeeded(std::uint32_t address);

 private:
  std::mutex FSection;
  std::map<std::uint32_t, std::chrono::milliseconds> FDelays;
  std::chrono::milliseconds FFirstDelay = kFirstDelay;
  std::chrono::milliseconds FMaxDelay = kMaxDelay;
};

// What the connections of one server share: its settings, its login throttle, the flag that it is ending (which
// cuts short a login's wait) and the time a silent client is given.
struct TServerContext {
  // A client that sends nothing for this long is disconnected.
  static constexpr int kSilenceTimeout = 300000;

  explicit TServerContext(TServerConfiguration& configuration) : Configuration(configuration) {}

  TServerConfiguration& Configuration;
  TLoginThrottle Throttle;
  std::atomic<bool> Stopping{false};
  int SilenceTimeout = kSilenceTimeout;
};

// One parameter text per checksum and length, as the client stated and the server checked them: each connection
// keeps its own, so that no client is answered with another's text.
class TConnectionParameterCache {
 public:
  static constexpr int kMaxEntries = TNetworkServerCache::kMaxEntries;
  static constexpr std::int64_t kMaxSize = TNetworkServerCache::kMaxSize;
  // All connections' texts together, at most.
  static constexpr std::int64_t kMaxTotalSize = 256 * 1024 * 1024;

  ~TConnectionParameterCache();
  void Add(std::uint32_t checksum, std::string parameters);
  std::string Find(std::uint32_t checksum, std::int64_t length) { return FCache.Find(checksum, length); }
  std::int64_t Size() { return FCache.Size(); }
  // The bytes held by every connection's cache.
  static std::int64_t TotalSize();

 private:
  TNetworkServerCache FCache;
};

class TServerConnection : public TOwnedLockedObject, public IServerCalculateEngineOwner {
 public:
  // Takes over the accepted connection. Caption names the peer ("host (address:port)").
  TServerConnection(std::unique_ptr<platform::TSocketConnection> connection, std::string caption,
                    TServerContext& context);
  ~TServerConnection() override;

  // The receive loop; returns when the client is gone (by either side, a failure of the connection, or the
  // silence time-out) or the connection was shut down.
  void Execute();
  // From any thread: ends the connection, so that Execute returns soon.
  void Shutdown();

  const std::string& Caption() const { return FCaption; }
  TServerConnectionStatus Status();
  TDateTime StartTime() const { return FStartTime; }
  double PixelsPerSec();
  platform::TSocketConnection& Socket() const { return *FSocket; }
  TServerLayerCache& Layers() { return FLayers; }

  TServerNotifyEvent OnChange;
  TServerLogEvent OnLog;

  // "%s - %s: %s." with the date and time, the caption and Msg.
  void LogEvent(const std::string& msg);

  // IServerCalculateEngineOwner
  void EngineFinished() override;
  void Log(const std::string& msg) override;

 private:
  using TEnginePtr = TInterfacePtr<IServerCalculateEngine>;

  void Dispatch(const TNetworkMessage& message);
  void HandleConnect(const TNetworkMessage& message);
  void HandleAuthenticate(const TNetworkMessage& message);
  void HandleParameters(const TNetworkMessage& message);
  void HandleCalculate(const TNetworkMessage& message);
  void HandleRequestStatus(const TNetworkMessage& message);
  void HandleStop();
  void SetStatus(TServerConnectionStatus value);
  // The parameter text of a PARM: from the cache, or inflated from its payload and checked. Empty when the
  // cache does not hold it.
  std::string ReceiveParameterText(const TNetworkMessage& message, const TNetworkMessageParametersData& data);
  TEnginePtr FirstEngine();

  std::string FCaption;
  TServerContext& FContext;
  std::unique_ptr<platform::TSocketConnection> FSocket;
  std::unique_ptr<TNetworkConnection> FConnection;
  TConnectionParameterCache FCache;
  // Declared before the engines, which give their layers back to it.
  TServerLayerCache FLayers;
  std::vector<TEnginePtr> FEngines;
  std::vector<TEnginePtr> FWaitingEngines;
  TNetworkDigest FPasswordDigest;
  TDateTime FStartTime;
  TServerConnectionStatus FStatus = TServerConnectionStatus::ssNotConnected;
  // Set when the connection goes: calculation threads then leave it alone.
  bool FClosing = false;
};

class TServerManager : public TLockedObject {
 public:
  TServerManager() = default;
  ~TServerManager() override;

  // Creates the connection, logs "Incoming connection", keeps the list sorted by caption.
  TServerConnection& Add(std::unique_ptr<platform::TSocketConnection> connection, std::string caption,
                         TServerContext& context);
  // The connection over Socket, nullptr when none.
  TServerConnection* Find(const platform::TSocketConnection& socket);
  // Deletes the connection over Socket (which logs "Disconnected" and stops its engines).
  void Remove(const platform::TSocketConnection& socket);
  // Shuts every connection down (their threads then end them).
  void ShutdownAll();
  TServerConnection& GetConnection(int index);
  int Count();
  // "%s: %s." with the date and time and Msg.
  void Log(const std::string& msg);

  TServerNotifyEvent OnChange;
  TServerLogEvent OnLog;

 private:
  std::vector<std::unique_ptr<TServerConnection>> FList;
};

}  // namespace zt
