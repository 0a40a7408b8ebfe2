#pragma once
// TClientConnection: one calculation server the user has configured (host, port, password, the caption shown in
// the list, and whether it is used). Exactly while it is enabled a network client thread runs for it; changing
// where it points replaces that thread. Owned by the network manager (NetworkManager.h).
//
// Threads: the settings change on the user-interface thread only; OnStatusChange fires on the network thread.
// The password is kept as the user typed it (the digest needs it) and is never logged.

#include <cstdint>
#include <string>

#include "foundation/NotificationManager.h"
#include "foundation/settings/SettingSerializer.h"
#include "network/CalculateNetworkThread.h"

namespace zt {

class TClientConnection : public TOwnedObject, public ICalculateNetworkThreadOwner {
 public:
  // Not enabled, captioned with the default caption.
  TClientConnection(std::string host, std::int32_t port, std::string password,
                    const TNetworkClientTimings& timings = {});
  // Reads itself; a stored connection that is enabled starts its thread at once, which reports to OnStatusChange
  // from its start.
  explicit TClientConnection(TStructuredSerializer& serializer, const TNetworkClientTimings& timings = {},
                             TNotifyEvent onStatusChange = {});
  ~TClientConnection() override;
  TClientConnection(const TClientConnection&) = delete;
  TClientConnection& operator=(const TClientConnection&) = delete;

  // Does nothing when nothing changes. Otherwise the thread stops, the new values are stored, a caption that was
  // the default follows the new default, an enabled connection starts a new thread, and OnChange fires.
  void Edit(const std::string& host, std::int32_t port, const std::string& password);
  // "Host", "Password", "Port", "Caption", "Enabled"; a missing key keeps the current value.
  void Serialize(TStructuredSerializer& serializer);

  const std::string& Host() const { return FHost; }
  std::int32_t Port() const { return FPort; }
  const std::string& Password() const { return FPassword; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  // The host alone on the default port, else "host : port".
  std::string DefaultCaption() const;

  // Of the running thread; an empty text, 0, 0 and nsDisconnected without one.
  std::string ErrorMessage() const;
  double PixelsPerSec() const;
  TDateTime StartTime() const;
  TNetworkConnectionStatus Status() const;

  // Settings changed (user-interface thread).
  TNotifyEvent OnChange;
  // The thread's status or error text changed (network thread). Set while no thread runs (before enabling).
  TNotifyEvent OnStatusChange;

  void ThreadReleased() override;
  void StatusChanged() override;

 private:
  void StartThread();
  void StopThread();
  void Changed();

  std::string FHost;
  std::int32_t FPort;
  std::string FPassword;
  std::string FCaption;
  bool FEnabled = false;
  TNetworkClientTimings FTimings;
  // Borrowed from the thread until it calls ThreadReleased.
  ICalculateNetworkThread* FThread = nullptr;
};

}  // namespace zt
