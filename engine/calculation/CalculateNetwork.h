#pragma once
// What the calculation engine and a network job see of each other. A network client thread (one per calculation
// server) asks the process-wide network manager for a binding: one strip of one engine lent to one of its jobs.
// The job reads the strip's start data and later writes the server's results into it between LockStrip and
// UnlockStrip, and releases the binding when it ends or when the engine cancels it.
//
// Ownership: the job holds its binding (reference counted); the engine keeps a reference to it until ReleaseStrip.
// ReleaseStrip and the job's Cancel may be called under the engine's lock, which cancels jobs while it holds it.

#include "foundation/Interface.h"

namespace zt {

class ICalculateEngineOwner;
class TCompute;

// Implemented by a network client thread.
class ICalculateNetworkConnection : public virtual IInterface {
 public:
  // New work may be there: an idle client thread asks for jobs at once.
  virtual void WakeUp() = 0;
};

// Implemented by a network job.
class ICalculateNetworkJob : public virtual IInterface {
 public:
  // The engine no longer needs the job's work: the job stops and releases its binding, at once or (while it is
  // in the middle of its own processing) when that processing ends. Never blocks.
  virtual void Cancel() = 0;
  virtual TInterfacePtr<ICalculateNetworkConnection> GetConnection() = 0;
};

// Implemented by the engine's network binding.
class ICalculateNetworkBinding : public virtual IInterface {
 public:
  // Passed on to the job.
  virtual void Cancel() = 0;
  // Nothing once released.
  virtual TInterfacePtr<ICalculateNetworkJob> GetJob() = 0;
  virtual TCompute* GetStrip() = 0;
  // The layer whose strip it is: what the job writes for the server.
  virtual ICalculateEngineOwner& GetOwner() = 0;
  // While the strip is locked, no worker thread computes it: a thread computing it is cancelled and waited for.
  virtual void LockStrip() = 0;
  virtual void UnlockStrip() = 0;
  // The job is done with the strip; later calls do nothing.
  virtual void ReleaseStrip() = 0;
};

// The side of a calculation engine that network bindings use; the engine outlives its bindings' releases.
class ICalculateNetworkEngine {
 public:
  virtual ICalculateEngineOwner& GetOwner() = 0;
  virtual void RemoveNetworkBinding(ICalculateNetworkBinding& binding) = 0;
  virtual void LockNetworkStrip(TCompute* strip) = 0;
  virtual void UnlockNetworkStrip(TCompute* strip) = 0;

 protected:
  ~ICalculateNetworkEngine() = default;
};

// The network manager as the client threads use it.
class ICalculateNetworkManager {
 public:
  // A connected client thread lends its connection to the documents that calculate with network.
  virtual void AddConnection(ICalculateNetworkConnection& connection) = 0;
  virtual void RemoveConnection(ICalculateNetworkConnection& connection) = 0;
  // A strip for Job from the documents registered last first, or nothing.
  virtual TInterfacePtr<ICalculateNetworkBinding> GetNetworkBinding(ICalculateNetworkJob& job) = 0;

 protected:
  ~ICalculateNetworkManager() = default;
};

}  // namespace zt
