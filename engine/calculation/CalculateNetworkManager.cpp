/*
 * Divides the client connections among the registered calculation managers and finds strips for
 * network jobs. Both lists share one lock, and a change to either recomputes the shares and pushes
 * them to the managers, which pass them on to their engines. Jobs fetch strips separately, through
 * GetNetworkBinding.
 */
#include "engine/calculation/CalculateNetworkManager.h"

#include <algorithm>
#include <atomic>

#include "engine/calculation/CalculateManager.h"

namespace zt {

namespace {

std::atomic<TCalculateNetworkManager*> GNetworkManager{nullptr};

// Made when the program starts, gone when it ends; its pointer is cleared before it goes.
struct TNetworkManagerInstance {
  TNetworkManagerInstance() { GNetworkManager.store(&Manager); }
  TCalculateNetworkManager Manager;
} GNetworkManagerInstance;

}  // namespace

TCalculateNetworkManager* CalculateNetworkManager() { return GNetworkManager.load(); }

TCalculateNetworkManager::~TCalculateNetworkManager() {
  TCalculateNetworkManager* self = this;
  // Clears the global pointer only if it names this object, so the end of another instance leaves
  // it alone.
  GNetworkManager.compare_exchange_strong(self, nullptr);
  TLockGuard guard(*this);
  FConnections.clear();
  FManagers.clear();
}

void TCalculateNetworkManager::AddConnection(ICalculateNetworkConnection& connection) {
  TLockGuard guard(*this);
  FConnections.emplace_back(&connection);
  Redistribute();
}

void TCalculateNetworkManager::RemoveConnection(ICalculateNetworkConnection& connection) {
  // Declared before the guard and so destroyed after the unlock: if this is the last reference,
  // the connection is freed outside the lock.
  TInterfacePtr<ICalculateNetworkConnection> removed;
  TLockGuard guard(*this);
  const auto found = std::find_if(FConnections.begin(), FConnections.end(),
                                  [&](const auto& c) { return c.get() == &connection; });
  if (found == FConnections.end()) return;
  removed = std::move(*found);
  FConnections.erase(found);
  Redistribute();
}

TInterfacePtr<ICalculateNetworkBinding> TCalculateNetworkManager::GetNetworkBinding(ICalculateNetworkJob& job) {
  TLockGuard guard(*this);
  for (auto it = FManagers.rbegin(); it != FManagers.rend(); ++it)
    if (TInterfacePtr<ICalculateNetworkBinding> binding = (*it)->GetNetworkBinding(job)) return binding;
  return nullptr;
}

void TCalculateNetworkManager::AddManager(TCalculateManager& manager) {
  {
    TLockGuard guard(*this);
    FManagers.push_back(&manager);
    Redistribute();
  }
  WakeUpConnections();
}

void TCalculateNetworkManager::WakeUpConnections() {
  std::vector<TInterfacePtr<ICalculateNetworkConnection>> connections;
  {
    TLockGuard guard(*this);
    // The copy holds references, so a connection removed meanwhile stays alive until the loop
    // below has woken it.
    connections = FConnections;
  }
  for (const auto& connection : connections) connection->WakeUp();
}

void TCalculateNetworkManager::RemoveManager(TCalculateManager& manager) {
  TLockGuard guard(*this);
  const auto found = std::find(FManagers.begin(), FManagers.end(), &manager);
  if (found == FManagers.end()) return;
  FManagers.erase(found);
  // Redistribute reaches only listed managers, so the one that leaves has its share zeroed here.
  manager.SetNetworkConnections(0);
  Redistribute();
}

std::int32_t TCalculateNetworkManager::ConnectionCount() {
  TLockGuard guard(*this);
  return static_cast<std::int32_t>(FConnections.size());
}

void TCalculateNetworkManager::Redistribute() {
  // Avoids dividing by zero; the connections stay listed and are shared out when a manager comes.
  if (FManagers.empty()) return;
  const auto managers = static_cast<std::int32_t>(FManagers.size());
  const auto connections = static_cast<std::int32_t>(FConnections.size());
  const std::int32_t spare = connections % managers;
  // With 8 connections and 3 managers, spare is 2 and the shares are 2, 3 and 3.
  for (std::int32_t i = 0; i < managers; ++i)
    FManagers[i]->SetNetworkConnections(connections / managers + (i >= managers - spare ? 1 : 0));
}

}  // namespace zt
