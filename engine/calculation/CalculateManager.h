#pragma once
// TCalculateManager: the pool of worker threads that the layers of one document share. Created by the document's
// first calculation engine and kept by the document (the policy) as its policy manager. It keeps the engines that
// calculate, decides how many threads exist (the configured minimum and maximum, one thread for a single-threaded
// document), shares threads and network connections out among the engines by their priority, and hands each idle
// thread its next strip. Threads that find no work end by themselves; the manager waits for them when it goes.
//
// A document whose concurrency is ccMultiThreadedWithNetwork registers its manager with the process-wide network
// manager while some engine calculates, and so gets its share of the calculation servers' connections.
//
// The manager does not own the policy: the policy owns the manager. Its lock is taken after the network manager's
// and before an engine's lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/calculation/CalculateNetwork.h"
#include "engine/calculation/CalculatePolicy.h"
#include "engine/calculation/CalculateThread.h"
#include "foundation/threads/LockedObject.h"

namespace zt {

// The least and the most worker threads a document runs.
struct TThreadLimits {
  std::int32_t Min = 1;
  std::int32_t Max = 1;
};
using TThreadLimitsSource = std::function<TThreadLimits()>;
// The "MinThreads" and "MaxThreadsEx" settings, or their defaults when no configuration is loaded.
TThreadLimits ConfiguredThreadLimits();

class TCalculateManager : public TInterfacedLockedObject, public ICalculateManager, public ICalculatePolicyManager {
 public:
  // The limits are read at every share-out.
  explicit TCalculateManager(ICalculatePolicy& policy, TThreadLimitsSource limits = ConfiguredThreadLimits);
  // Unregisters from the network manager, then waits until every thread has left.
  ~TCalculateManager() override;

  void AddEngine(ICalculateThreadEngine& engine) override;
  void RemoveEngine(ICalculateThreadEngine& engine) override;
  void PolicyChanged() override;

  // The connections to calculation servers lent to this manager; a change shares out again.
  std::int32_t NetworkConnections();
  void SetNetworkConnections(std::int32_t value);
  // Threads that exist and have not yet been told to leave.
  std::int32_t ThreadCount();

  // A strip for a network job from the engines in priority order, or nothing.
  TInterfacePtr<ICalculateNetworkBinding> GetNetworkBinding(ICalculateNetworkJob& job);

  // Called by a worker: its next binding, or nothing, after which the thread has been counted off and must end.
  std::unique_ptr<TCalculateBinding> GetBinding(TCalculateThread& thread);

 private:
  void ShareThreads();
  // Outside the manager's lock (the network manager's lock comes first): registers with the network manager or
  // leaves it as engines come and go.
  void UpdateNetworkRegistration();
  // After a share-out: tells the connections of a registered document that there may be strips for them.
  void WakeUpConnections();

  ICalculatePolicy& FPolicy;
  TThreadLimitsSource FLimits;
  std::vector<ICalculateThreadEngine*> FEngines;  // by descending priority after every share-out
  std::int32_t FThreadCount = 0;
  std::int32_t FNetworkConnections = 0;
  // Serialises registrations; taken before the network manager's lock, never under the manager's.
  std::mutex FRegistrationLock;
  std::atomic<bool> FNetworkRegistered{false};
};

}  // namespace zt
