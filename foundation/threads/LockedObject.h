#pragma once
// Objects that own one recursive critical section: the thread that holds it may lock again. Every access is
// bracketed as Lock, work, Unlock; TLockGuard does the bracketing so that an exception releases the lock.
//
//   TLockedObject            a plain object with its own lock
//   TInterfacedLockedObject  a reference-counted object with its own lock
//   TOwnedLockedObject       an owned (not counted) object with its own lock

#include <mutex>

#include "foundation/OwnedObject.h"

namespace zt {

// Adds the critical section to TBase. Where TBase declares Lock and Unlock virtual (the notification
// manager), these override them.
template <class TBase>
class TLockable : public TBase {
 public:
  using TBase::TBase;

  void Lock() { FSection.lock(); }
  void Unlock() { FSection.unlock(); }

 private:
  std::recursive_mutex FSection;
};

class TLockedObject : public TLockable<TObject> {};

class TInterfacedLockedObject : public TLockable<TInterfacedObject> {};

class TOwnedLockedObject : public TLockable<TOwnedObject> {};

// Holds the lock of any object with Lock and Unlock for the guard's lifetime.
template <class T>
class TLockGuard {
 public:
  explicit TLockGuard(T& object) : FObject(object) { FObject.Lock(); }
  ~TLockGuard() { FObject.Unlock(); }
  TLockGuard(const TLockGuard&) = delete;
  TLockGuard& operator=(const TLockGuard&) = delete;

 private:
  T& FObject;
};

}  // namespace zt
