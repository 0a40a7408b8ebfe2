#include "engine/calculation/CalculateThread.h"

#include <stdexcept>
#include <thread>

#include "engine/calculation/CalculateManager.h"
#include "formula/ErrorManager.h"
#include "foundation/threads/ReportException.h"

namespace zt {

void TCalculateBinding::Cancel() {
  FThread.Cancel();
  FThread.SetPriority(TThreadPriority::tpHigher);
}

void TCalculateBinding::SetActive(bool active) {
  FThread.SetPriority(active ? TThreadPriority::tpLower : TThreadPriority::tpLowest);
}

TCalculateThread::TCalculateThread(TCalculateManager& manager) : TGeneralLockedThread(false), FManager(manager) {}

void TCalculateThread::Start(TCalculateManager& manager) {
  // The thread owns itself from here on; the manager counts it until GetBinding tells it to leave.
  TThreadPtr<TCalculateThread> thread(new TCalculateThread(manager));
  thread->SetFreeOnTerminate(true);
  thread.release()->AfterConstruction();
}

void TCalculateThread::Cancel() {
  TLockGuard guard(*this);
  FCancelled = true;
  if (FBinding) FBinding->Engine().TerminateStrip(*FBinding);
}

void TCalculateThread::Execute() {
  for (;;) {
    {
      TLockGuard guard(*this);
      FCancelled = false;
    }
    std::unique_ptr<TCalculateBinding> binding = FManager.GetBinding(*this);
    // Counted off: the manager may be gone from here on.
    if (!binding) return;
    {
      TLockGuard guard(*this);
      FBinding = binding.get();
      if (FCancelled) binding->Engine().TerminateStrip(*binding);
    }
    ComputeBinding(*binding);
    {
      TLockGuard guard(*this);
      FBinding = nullptr;
    }
    binding->Engine().RemoveBinding(*binding);
    binding.reset();
    SetPriority(TThreadPriority::tpLower);
    std::this_thread::yield();
  }
}

void TCalculateThread::ComputeBinding(TCalculateBinding& binding) {
  try {
    binding.Engine().ComputeStrip(binding);
  } catch (const std::exception& error) {
    StripFailed(binding, error);
  } catch (...) {
    StripFailed(binding, std::logic_error("The strip raised an object that is not an exception"));
  }
}

void TCalculateThread::StripFailed(TCalculateBinding& binding, const std::exception& error) {
  // A defect: the crash reporter gets it, and the formula messages say why part of the image stays empty (listed
  // whichever formula the list belongs to). The strip itself is left to a later run, so that a strip that always
  // fails cannot keep a run going.
  ReportException(error);
  ErrorManager().ReportRunTimeMessage(ErrorManager().AttachedSender(), NoErrorPosId, error.what());
  binding.Engine().StripFailed(binding, error);
}

}  // namespace zt
