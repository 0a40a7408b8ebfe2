#pragma once
// The program's worker threads. Every thread starts with the floating-point state that generated formula
// code relies on (all exceptions masked, 64-bit x87 mantissa, rounding to nearest), runs Execute once and
// records when it has finished.
//
// A thread object is created through CreateThread, which starts the thread only after the whole constructor
// chain has run (unless it is created suspended; Resume starts it then). A "suspended" thread waits at a
// start gate: a thread that runs is never stopped from outside. The owner holds it in a TThreadPtr, whose
// deleter ends a running thread (Terminate, then WaitFor) while the object is still whole, so Execute never
// sees a half-destroyed object. A thread with FreeOnTerminate frees itself and has no owner.
//
// FTerminated is written by the controlling thread and polled by the worker; FFinished is written by the
// worker. Priorities are hints: the system may refuse to raise one.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "foundation/threads/LockedObject.h"
#include "foundation/Object.h"

namespace zt {

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// The priority of the calling thread.
TThreadPriority CurrentThreadPriority();

class TCommonThread;

// Ends a thread that still runs before freeing its object.
struct TThreadDeleter {
  void operator()(TCommonThread* thread) const;
};
template <class T>
using TThreadPtr = std::unique_ptr<T, TThreadDeleter>;

class TCommonThread : public TObject {
 public:
  // The system thread is created at once but waits at the start gate.
  explicit TCommonThread(bool createSuspended);
  ~TCommonThread() override;

  // Starts the thread unless it was created suspended. CreateThread calls it once the object is complete.
  void AfterConstruction();
  // Counts one suspension off; the thread starts when none is left.
  void Resume();
  // Asks Execute to stop; descendants extend it to wake a waiting thread.
  virtual void Terminate();
  // Waits without time limit for the thread to end; returns its return value.
  std::int32_t WaitFor();

  bool Finished() const { return FFinished.load(std::memory_order_acquire); }
  bool FreeOnTerminate() const { return FFreeOnTerminate.load(std::memory_order_acquire); }
  void SetFreeOnTerminate(bool value) { FFreeOnTerminate.store(value, std::memory_order_release); }
  std::uintptr_t Handle() const { return FHandle; }
  std::uint32_t ThreadID() const { return FThreadID; }
  // The thread's current priority; a system value outside the priority table reads as tpNormal.
  TThreadPriority Priority() const;
  void SetPriority(TThreadPriority priority);

 protected:
  // The thread body.
  virtual void Execute() = 0;
  // Receives an exception that escaped Execute; the thread then ends normally. Does nothing here.
  virtual void HandleException(const std::exception& exception);

  bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }
  void SetReturnValue(std::int32_t value) { FReturnValue = value; }

 private:
  friend struct TThreadDeleter;
  enum class TGate { gsWaiting, gsOpen, gsCancelled };

  void Run();
  void RunExecute();
  void OpenGate(TGate state);
  // Ends the system thread: Terminate and WaitFor when it runs, cancels it when it never started.
  void EndThread();

  std::atomic<bool> FCreateSuspended;
  std::atomic<bool> FFinished{false};
  std::atomic<bool> FFreeOnTerminate{false};
  std::uintptr_t FHandle = 0;
  std::int32_t FReturnValue = 0;
  std::int32_t FSuspended = 1;
  std::atomic<bool> FTerminated{false};
  std::uint32_t FThreadID = 0;

  std::mutex FGateLock;
  std::condition_variable FGateChanged;
  TGate FGate = TGate::gsWaiting;
  bool FIdentified = false;
  std::mutex FJoinLock;
  std::thread FThread;
};

// Creates a thread object of class T from Args and starts it unless it was created suspended.
template <class T, class... TArgs>
TThreadPtr<T> CreateThread(TArgs&&... args) {
  TThreadPtr<T> thread(new T(std::forward<TArgs>(args)...));
  thread->AfterConstruction();
  return thread;
}

// Hands an exception that escapes Execute to the crash reporter.
class TGeneralThread : public TCommonThread {
 public:
  using TCommonThread::TCommonThread;

 protected:
  void HandleException(const std::exception& exception) override;
};

// A thread with a recursive lock for the data it shares with its controller. The thread has ended before
// the lock is freed.
class TGeneralLockedThread : public TLockable<TGeneralThread> {
 public:
  using TLockable<TGeneralThread>::TLockable;
};

// A locked thread that hands itself out as interfaces without reference counting, like an owned object.
class TGeneralOwnedLockedThread : public TGeneralLockedThread, public virtual IInterface {
 public:
  using TGeneralLockedThread::TGeneralLockedThread;
  std::int32_t AddRef() override { return TOwnedObject::kNoCounting; }
  std::int32_t Release() override { return TOwnedObject::kNoCounting; }
};

using TCallIndirectMethod = std::function<void()>;

// Runs one method once on a thread of its own that frees itself.
class TCallIndirectThread : public TGeneralThread {
 public:
  // With the priority of the calling thread.
  static void Start(TCallIndirectMethod method);
  static void Start(TCallIndirectMethod method, TThreadPriority priority);

 protected:
  void Execute() override;

 private:
  explicit TCallIndirectThread(TCallIndirectMethod method);

  TCallIndirectMethod FMethod;
};

}  // namespace zt
