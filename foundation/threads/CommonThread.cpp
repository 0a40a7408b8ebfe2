#include "foundation/threads/CommonThread.h"

#include <stdexcept>

#include "foundation/threads/FloatingPointState.h"
#include "foundation/threads/ReportException.h"
#include "platform/SystemThread.h"

namespace zt {

namespace {

// Thread priorities as nice values: lower priorities lie further above 0, higher ones below it.
struct TPriorityEntry {
  TThreadPriority Priority;
  int NiceValue;
};
constexpr TPriorityEntry kPriorityTable[] = {
    {TThreadPriority::tpIdle, 19},   {TThreadPriority::tpLowest, 10},  {TThreadPriority::tpLower, 5},
    {TThreadPriority::tpNormal, 0},  {TThreadPriority::tpHigher, -5},  {TThreadPriority::tpHighest, -10},
    {TThreadPriority::tpTimeCritical, -15},
};

TThreadPriority PriorityOfThread(std::uint32_t threadId) {
  const std::optional<int> nice = platform::ThreadNiceValue(threadId);
  for (const TPriorityEntry& entry : kPriorityTable)
    if (nice == entry.NiceValue) return entry.Priority;
  return TThreadPriority::tpNormal;
}

int NiceValueOf(TThreadPriority priority) {
  for (const TPriorityEntry& entry : kPriorityTable)
    if (entry.Priority == priority) return entry.NiceValue;
  return 0;
}

}  // namespace

TThreadPriority CurrentThreadPriority() { return PriorityOfThread(platform::CurrentThreadId()); }

void TThreadDeleter::operator()(TCommonThread* thread) const {
  thread->EndThread();
  delete thread;
}

TCommonThread::TCommonThread(bool createSuspended) : FCreateSuspended(createSuspended) {
  FThread = std::thread([this] { Run(); });
  FHandle = static_cast<std::uintptr_t>(FThread.native_handle());
  std::unique_lock lock(FGateLock);
  FGateChanged.wait(lock, [this] { return FIdentified; });
}

TCommonThread::~TCommonThread() {
  // Normally done by TThreadDeleter, or the thread freed itself; a plain delete must still not leave a
  // system thread behind.
  EndThread();
}

void TCommonThread::AfterConstruction() {
  if (!FCreateSuspended) Resume();
}

void TCommonThread::Resume() {
  std::lock_guard lock(FGateLock);
  if (FSuspended == 0) return;
  --FSuspended;
  if (FSuspended == 0 && FGate == TGate::gsWaiting) {
    FGate = TGate::gsOpen;
    FGateChanged.notify_all();
  }
}

void TCommonThread::Terminate() { FTerminated.store(true, std::memory_order_release); }

std::int32_t TCommonThread::WaitFor() {
  std::lock_guard lock(FJoinLock);
  if (FThread.joinable()) FThread.join();
  return FReturnValue;
}

TThreadPriority TCommonThread::Priority() const { return PriorityOfThread(FThreadID); }

void TCommonThread::SetPriority(TThreadPriority priority) {
  // Once the thread has ended its identifier may belong to another thread.
  if (Finished()) return;
  platform::SetThreadNiceValue(FThreadID, NiceValueOf(priority));
}

void TCommonThread::HandleException(const std::exception&) {}

void TCommonThread::Run() {
  {
    std::unique_lock lock(FGateLock);
    FThreadID = platform::CurrentThreadId();
    FIdentified = true;
    FGateChanged.notify_all();
    FGateChanged.wait(lock, [this] { return FGate != TGate::gsWaiting; });
    if (FGate == TGate::gsCancelled) return;
  }
  MaskFPUForThread();
  RunExecute();
  const bool freeOnTerminate = FreeOnTerminate();
  FFinished.store(true, std::memory_order_release);
  if (freeOnTerminate) {
    // Nobody owns the object: the thread lets go of its own system thread and frees it.
    FThread.detach();
    delete this;
  }
}

void TCommonThread::RunExecute() {
  try {
    Execute();
  } catch (const std::exception& exception) {
    HandleException(exception);
  } catch (...) {
    // Throwing something that is no exception is a defect of the program, reported like one.
    HandleException(std::logic_error("The thread raised an object that is not an exception"));
  }
}

void TCommonThread::EndThread() {
  bool neverStarted = false;
  {
    std::lock_guard lock(FGateLock);
    if (FGate == TGate::gsWaiting) {
      FGate = TGate::gsCancelled;
      neverStarted = true;
      FGateChanged.notify_all();
    }
  }
  if (!neverStarted && !Finished()) Terminate();
  WaitFor();
}

void TGeneralThread::HandleException(const std::exception& exception) { ReportException(exception); }

TCallIndirectThread::TCallIndirectThread(TCallIndirectMethod method)
    : TGeneralThread(true), FMethod(std::move(method)) {}

void TCallIndirectThread::Start(TCallIndirectMethod method) { Start(std::move(method), CurrentThreadPriority()); }

void TCallIndirectThread::Start(TCallIndirectMethod method, TThreadPriority priority) {
  // The thread owns itself and frees its object when the method has run.
  auto* thread = new TCallIndirectThread(std::move(method));
  thread->SetFreeOnTerminate(true);
  thread->SetPriority(priority);
  thread->Resume();
}

void TCallIndirectThread::Execute() { FMethod(); }

}  // namespace zt
