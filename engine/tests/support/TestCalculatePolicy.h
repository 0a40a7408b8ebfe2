#pragma once
// A document as the calculation policy: whether its window is active and its concurrency are set by the test, and
// it keeps the policy manager that the first engine creates. Reference counted like the document; it releases
// the manager first when it goes, which waits for the manager's threads while the policy can still answer them.

#include <atomic>
#include <mutex>

#include "engine/calculation/CalculatePolicy.h"

namespace zt {

class TTestCalculatePolicy : public TInterfacedObject, public ICalculatePolicy {
 public:
  explicit TTestCalculatePolicy(TCalculateConcurrency concurrency = TCalculateConcurrency::ccMultiThreaded)
      : FConcurrency(concurrency) {}
  ~TTestCalculatePolicy() override;

  bool GetActive() override { return FActive.load(); }
  void SetActive(bool value) { FActive.store(value); }
  TCalculateConcurrency GetConcurrency() override { return FConcurrency.load(); }
  void SetConcurrency(TCalculateConcurrency value) { FConcurrency.store(value); }
  TInterfacePtr<ICalculatePolicyManager> GetPolicyManager() override;
  void SetPolicyManager(TInterfacePtr<ICalculatePolicyManager> manager) override;

 private:
  std::atomic<bool> FActive{true};
  std::atomic<TCalculateConcurrency> FConcurrency;
  std::mutex FManagerLock;
  TInterfacePtr<ICalculatePolicyManager> FManager;
};

}  // namespace zt
