#pragma once
// TNetworkManager: the calculation servers the user has configured, in the user's order, stored in the settings
// section "Network" as the list "Connection" after every change, and an observer list that hears of every change
// and every status change of a connection. The program has one, in the desktop mode only (NetworkManager()).
//
// Threads: the list changes on the user-interface thread only. Status changes arrive on the network threads, so
// observers are called there as well: they post themselves a message and return. The settings file, which holds
// the passwords, is readable by its owner only.

#include <cstdint>
#include <memory>
#include <vector>

#include "network/ClientConnection.h"

namespace zt {

class TNetworkManager : public TLockedNotificationManager {
 public:
  // Reads the list from the settings; enabled connections start connecting.
  explicit TNetworkManager(const TNetworkClientTimings& timings = {});
  // Every connection stops its thread.
  ~TNetworkManager() override;

  // A new enabled connection at the end of the list; its index.
  std::int32_t Add(const std::string& host, std::int32_t port, const std::string& password);
  void Delete(std::int32_t index);
  void Move(std::int32_t curIndex, std::int32_t newIndex);
  TClientConnection& GetConnection(std::int32_t index) const { return *FList.at(static_cast<std::size_t>(index)); }
  std::int32_t Count() const { return static_cast<std::int32_t>(FList.size()); }

 private:
  // Connections report their settings' changes here, and their threads' status changes through StatusEvent,
  // which a connection gets before its thread starts.
  void Register(TClientConnection& connection);
  TNotifyEvent StatusEvent();
  void Save();
  void Notify() { TNotificationManager::Notify(); }
  void ConnectionChanged(TObject* sender);
  void ConnectionStatusChanged(TObject* sender);

  TNetworkClientTimings FTimings;
  std::vector<std::unique_ptr<TClientConnection>> FList;
};

// The settings section and list the connections are stored in.
inline constexpr const char* kNetworkSettingsSection = "Network";
inline constexpr const char* kNetworkConnectionList = "Connection";

// The program's network manager; nullptr in the server mode and before InitializeNetworkManager.
TNetworkManager* NetworkManager();
// Creates the program's network manager (the configuration manager must exist), whose enabled connections start
// connecting. Called once by the desktop mode's start-up.
void InitializeNetworkManager();
// Stops every connection's thread and frees the manager; called when the program ends.
void FreeNetworkManager();

}  // namespace zt
