#pragma once
// How a document lends its worker threads to its layers. The document is the calculation policy: it says whether
// its window is active and how many threads it may use, and keeps the policy manager that the first calculation
// engine of the document creates (the calculation manager). Engines register with the calculation manager while
// they calculate.

#include <cstdint>

#include "foundation/Interface.h"

namespace zt {

class ICalculateThreadEngine;

// The document's concurrency setting.
enum class TCalculateConcurrency : std::uint8_t { ccSingleThreaded, ccMultiThreaded, ccMultiThreadedWithNetwork };

// Implemented by the calculation manager; the policy calls it when its answers change.
class ICalculatePolicyManager : public virtual IInterface {
 public:
  // Shares the threads out again.
  virtual void PolicyChanged() = 0;
};

// Implemented by the document. Its answers are read from worker threads as well.
class ICalculatePolicy : public virtual IInterface {
 public:
  // The document's window is active: its threads run at a higher priority than those of other documents.
  virtual bool GetActive() = 0;
  virtual TCalculateConcurrency GetConcurrency() = 0;
  virtual TInterfacePtr<ICalculatePolicyManager> GetPolicyManager() = 0;
  virtual void SetPolicyManager(TInterfacePtr<ICalculatePolicyManager> manager) = 0;
};

// Implemented by the calculation manager: engines register while they calculate.
class ICalculateManager : public virtual IInterface {
 public:
  virtual void AddEngine(ICalculateThreadEngine& engine) = 0;
  virtual void RemoveEngine(ICalculateThreadEngine& engine) = 0;
};

}  // namespace zt
