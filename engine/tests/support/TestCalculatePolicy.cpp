/*
 * Hands the policy manager in and out under one lock.
 */
#include "engine/tests/support/TestCalculatePolicy.h"

namespace zt {

TTestCalculatePolicy::~TTestCalculatePolicy() {
  TInterfacePtr<ICalculatePolicyManager> manager;
  {
    // Only the swap is locked; the manager is released after the guard has gone, while this
    // object's members still exist.
    std::lock_guard guard(FManagerLock);
    manager.swap(FManager);
  }
}

TInterfacePtr<ICalculatePolicyManager> TTestCalculatePolicy::GetPolicyManager() {
  std::lock_guard guard(FManagerLock);
  return FManager;
}

void TTestCalculatePolicy::SetPolicyManager(TInterfacePtr<ICalculatePolicyManager> manager) {
  std::lock_guard guard(FManagerLock);
  FManager = std::move(manager);
}

}  // namespace zt
