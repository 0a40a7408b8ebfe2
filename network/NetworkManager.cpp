/*
 * Keeps the ordered list of server connections and mirrors it to the settings. The constructor
 * reads the list, and later changes to it or to a connection's settings end in Save, which writes
 * the whole list, and Notify. Status changes only notify. Connections report back through events
 * bound to the manager, so it must outlive them.
 */
#include "network/NetworkManager.h"

#include <algorithm>

#include "foundation/settings/ConfigManager.h"

namespace zt {
namespace {

std::unique_ptr<TNetworkManager> GNetworkManager;

// Reads or writes the list of connections through Serializer.
void SerializeConnections(TStructuredSerializer& serializer, const std::function<void(TStructuredSerializer&)>& read,
                          const std::vector<std::unique_ptr<TClientConnection>>& list) {
  serializer.SerializeList(kNetworkConnectionList, [&](TSerializeListAction action, TStructuredSerializer* item,
                                                       std::int32_t index, std::int32_t& count) {
    switch (action) {
      case TSerializeListAction::slClear:
        // Nothing is removed, because the constructor is the one caller that reads and FList is
        // still empty then.
        break;
      case TSerializeListAction::slRead:
        read(*item);
        break;
      case TSerializeListAction::slGetCount:
        count = static_cast<std::int32_t>(list.size());
        break;
      case TSerializeListAction::slWrite:
        list[static_cast<std::size_t>(index)]->Serialize(*item);
        break;
    }
  });
}

}  // namespace

TNetworkManager::TNetworkManager(const TNetworkClientTimings& timings) : FTimings(timings) {
  const TInterfacePtr<IStructuredSerializer> reader = ConfigManager()->AutoReader(kNetworkSettingsSection);
  SerializeConnections(
      reader->GetSerializer(),
      [this](TStructuredSerializer& item) {
        FList.push_back(std::make_unique<TClientConnection>(item, FTimings, StatusEvent()));
        // OnChange is set only after construction, so loading an item cannot trigger a Save of a
        // half-read list.
        Register(*FList.back());
      },
      FList);
}

// Clearing here ends the connections while the manager is still whole, so a late status change
// still finds it.
TNetworkManager::~TNetworkManager() { FList.clear(); }

std::int32_t TNetworkManager::Add(const std::string& host, std::int32_t port, const std::string& password) {
  auto connection = std::make_unique<TClientConnection>(host, port, password, FTimings);
  connection->OnStatusChange = StatusEvent();
  Register(*connection);
  // Listed before it is enabled: the change that enabling raises runs Save, which writes FList,
  // and the connection must be in it by then.
  FList.push_back(std::move(connection));
  // Saved and notified as a change of the connection.
  FList.back()->SetEnabled(true);
  return Count() - 1;
}

void TNetworkManager::Delete(std::int32_t index) {
  std::unique_ptr<TClientConnection> connection = std::move(FList.at(static_cast<std::size_t>(index)));
  // The emptied slot goes before the connection is destroyed, so an observer called meanwhile does
  // not meet a null pointer.
  FList.erase(FList.begin() + index);
  // Its thread stops as it goes.
  connection.reset();
  Save();
  Notify();
}

void TNetworkManager::Move(std::int32_t curIndex, std::int32_t newIndex) {
  if (curIndex == newIndex) return;
  std::unique_ptr<TClientConnection> connection = std::move(FList.at(static_cast<std::size_t>(curIndex)));
  FList.erase(FList.begin() + curIndex);
  // Count() is already one less here, so newIndex is a position in the shortened list. With A B C
  // D, Move(0, 3) gives B C D A, and so does Move(0, 9) after clamping.
  FList.insert(FList.begin() + std::clamp(newIndex, 0, Count()), std::move(connection));
  Save();
  Notify();
}

void TNetworkManager::Register(TClientConnection& connection) {
  connection.OnChange = TNotifyEvent::Of<&TNetworkManager::ConnectionChanged>(this);
}

TNotifyEvent TNetworkManager::StatusEvent() { return TNotifyEvent::Of<&TNetworkManager::ConnectionStatusChanged>(this); }

void TNetworkManager::Save() {
  const TInterfacePtr<IStructuredSerializer> writer = ConfigManager()->AutoWriter(kNetworkSettingsSection);
  SerializeConnections(writer->GetSerializer(), [](TStructuredSerializer&) {}, FList);
}

void TNetworkManager::ConnectionChanged(TObject*) {
  Save();
  Notify();
}

// Status is not a setting, so nothing is saved; saving would also read FList on a network thread.
void TNetworkManager::ConnectionStatusChanged(TObject*) { Notify(); }

TNetworkManager* NetworkManager() { return GNetworkManager.get(); }

void InitializeNetworkManager() { GNetworkManager = std::make_unique<TNetworkManager>(); }

// reset() clears the pointer before it deletes, so NetworkManager() already returns nullptr while
// the connections stop.
void FreeNetworkManager() { GNetworkManager.reset(); }

}  // namespace zt
