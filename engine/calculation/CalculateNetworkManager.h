#pragma once
// TCalculateNetworkManager: the one object of the process that shares the connections to calculation servers
// among the calculation managers of the documents that calculate with network, and gives network jobs their
// strips. With M managers and N connections every manager gets N div M; the spare connections go one each to the
// managers registered last, which are also asked first for strips.
//
// Lock order: network manager, then calculation manager, then engine. Connections are held by reference count
// while they are registered; managers are registered by their owner and unregister before they go.

#include <vector>

#include "engine/calculation/CalculateNetwork.h"
#include "foundation/threads/LockedObject.h"

namespace zt {

class TCalculateManager;

class TCalculateNetworkManager : public TOwnedLockedObject, public ICalculateNetworkManager {
 public:
  TCalculateNetworkManager() = default;
  ~TCalculateNetworkManager() override;

  void AddConnection(ICalculateNetworkConnection& connection) override;
  void RemoveConnection(ICalculateNetworkConnection& connection) override;
  TInterfacePtr<ICalculateNetworkBinding> GetNetworkBinding(ICalculateNetworkJob& job) override;

  // Called by a calculation manager when its first engine comes and its last one goes. A manager that comes wakes
  // every connection.
  void AddManager(TCalculateManager& manager);
  void RemoveManager(TCalculateManager& manager);
  // Tells every connection that a calculation began: an idle one asks for strips at once.
  void WakeUpConnections();

  std::int32_t ConnectionCount();

 private:
  void Redistribute();

  std::vector<TInterfacePtr<ICalculateNetworkConnection>> FConnections;
  std::vector<TCalculateManager*> FManagers;
};

// The process-wide network manager, or nothing once the process has begun to end.
TCalculateNetworkManager* CalculateNetworkManager();

}  // namespace zt
