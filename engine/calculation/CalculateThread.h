#pragma once
// The worker threads of a document's calculation manager and what they see of a calculation engine. A worker asks
// its manager for a binding (one strip of one engine), computes the strip, hands the binding back to its engine and
// asks again; when no engine has work it ends and frees itself.
//
// Lock order: manager, then engine, then thread. A thread holds its own lock only around its binding and cancel
// flag, and never while it calls into the engine or the manager.

#include <cstdint>
#include <exception>
#include <memory>

#include "engine/calculation/CalculateNetwork.h"
#include "foundation/threads/CommonThread.h"

namespace zt {

class TCalculateBinding;
class TCalculateManager;
class TCalculateThread;
class TCompute;

// The side of a calculation engine that the manager and its worker threads use. Every call but TerminateStrip
// takes the engine's lock itself; the manager calls AddBinding and UpdateBindings while it holds its own lock.
class ICalculateThreadEngine {
 public:
  // Engines of a higher priority get threads first.
  virtual std::int32_t GetPriority() = 0;
  // The next strip for Thread, or nothing when no strip is free (and splitting does not pay).
  virtual std::unique_ptr<TCalculateBinding> AddBinding(TCalculateThread& thread) = 0;
  // A strip for a network job, or nothing.
  virtual TInterfacePtr<ICalculateNetworkBinding> AddNetworkBinding(ICalculateNetworkJob& job) = 0;
  // The share of the manager's threads and network connections this engine may use from now on.
  virtual void UpdateBindings(std::int32_t limit, std::int32_t networkLimit) = 0;
  // Computes the binding's strip on the calling (worker) thread.
  virtual void ComputeStrip(TCalculateBinding& binding) = 0;
  // Makes the binding's strip end at its next pixel; called under the thread's lock, from any thread.
  virtual void TerminateStrip(TCalculateBinding& binding) = 0;
  // The strip raised Error, which has been reported: it is calculated again from its start, but not in this run.
  virtual void StripFailed(TCalculateBinding& binding, const std::exception& error) = 0;
  // The binding ends: the strip is finished or can be resumed. The binding is freed after the call.
  virtual void RemoveBinding(TCalculateBinding& binding) = 0;

 protected:
  ~ICalculateThreadEngine() = default;
};

// One strip of one engine bound to one worker thread. Made by the engine, owned by the thread while it computes.
class TCalculateBinding {
 public:
  TCalculateBinding(ICalculateThreadEngine& engine, TCalculateThread& thread, TCompute* strip)
      : FEngine(engine), FThread(thread), FStrip(strip) {}
  virtual ~TCalculateBinding() = default;
  TCalculateBinding(const TCalculateBinding&) = delete;
  TCalculateBinding& operator=(const TCalculateBinding&) = delete;

  ICalculateThreadEngine& Engine() const { return FEngine; }
  TCalculateThread& Thread() const { return FThread; }
  TCompute* Strip() const { return FStrip; }

  // The strip ends at its next pixel; the thread runs at a higher priority until it has wound down.
  void Cancel();
  // Lower priority for the active document, lowest for the others.
  void SetActive(bool active);

 private:
  ICalculateThreadEngine& FEngine;
  TCalculateThread& FThread;
  TCompute* FStrip;
};

// A worker thread of a calculation manager; frees itself when no work is left.
class TCalculateThread : public TGeneralLockedThread {
 public:
  // Starts a worker of Manager, which has counted it already.
  static void Start(TCalculateManager& manager);

  // Ends the current strip at its next pixel, or the next strip at once should none be bound yet.
  void Cancel();

 protected:
  void Execute() override;

 private:
  explicit TCalculateThread(TCalculateManager& manager);
  // Computes the binding's strip; a failing strip is reported and left to a later run.
  void ComputeBinding(TCalculateBinding& binding);
  void StripFailed(TCalculateBinding& binding, const std::exception& error);

  TCalculateManager& FManager;
  TCalculateBinding* FBinding = nullptr;
  bool FCancelled = false;
};

}  // namespace zt
